/*
 * Converts text between the core's Windows-1251, the program's UTF-8 captions and the controls'
 * UTF-16; each conversion passes through UTF-8 as the middle form.
 */
#include "ui/window_win32/win_text.h"

#include "platform/codepage.h"
#include "platform/wide_text_win32.h"

namespace korvan::win32 {

std::wstring wide_from_cp1251(std::string_view cp1251) {
    return platform::wide_of_utf8(platform::cp1251_to_utf8(cp1251));
}

std::string cp1251_from_wide(std::wstring_view text) {
    return platform::utf8_to_cp1251(platform::utf8_of_wide(text));
}

std::wstring wide(std::string_view utf8) {
    return platform::wide_of_utf8(utf8);
}

}  // namespace korvan::win32
