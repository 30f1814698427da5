// UTF-8 and the UTF-16 of the Windows "W" calls. Windows only: the window, the
// tray and the dialogs speak UTF-16, the rest of the program UTF-8 or
// Windows-1251 (codepage.h).
#pragma once

#include <string>
#include <string_view>

namespace korvan::platform {

// Invalid UTF-8 becomes U+FFFD; nothing is dropped silently.
std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

}  // namespace korvan::platform
