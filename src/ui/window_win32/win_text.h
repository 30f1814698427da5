// Texts between the core and the Win32 controls: the journals, labels and
// searches hold Windows-1251, the program's own captions are UTF-8 literals,
// the controls take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace korvan::win32 {

std::wstring wide_from_cp1251(std::string_view cp1251);
std::string cp1251_from_wide(std::wstring_view wide);
// A caption of the program (UTF-8 source text).
std::wstring wide(std::string_view utf8);

}  // namespace korvan::win32
