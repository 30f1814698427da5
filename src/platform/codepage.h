// Windows-1251 <-> UTF-8 conversions. Every text inside the program is 8-bit
// Windows-1251; UTF-8 appears only in what goes to or comes from the browser.
// Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvan::platform {

// Each byte becomes its Unicode character in UTF-8 (bytes below 0x80 unchanged).
std::string cp1251_to_utf8(std::string_view cp1251);

// Text that is not valid UTF-8 gives an empty string; characters that have no
// Windows-1251 form become '?'.
std::string utf8_to_cp1251(std::string_view utf8);

}  // namespace korvan::platform
