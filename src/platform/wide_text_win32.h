// UTF-8 <-> UTF-16 for the wide Windows calls: the program keeps every text,
// paths included, as UTF-8, and hands the system UTF-16 so that no name passes
// through the ANSI code page. Windows-only; pure, any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvan::platform {

// Invalid UTF-8 gives an empty string (which names no file).
std::wstring wide_of_utf8(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string utf8_of_wide(std::wstring_view wide);

}  // namespace korvan::platform
