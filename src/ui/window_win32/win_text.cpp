#include "ui/window_win32/win_text.h"

#include "platform/codepage.h"
#include "platform/wide_text.h"

namespace korvan::win32 {

std::wstring wide_from_cp1251(std::string_view cp1251) {
    return platform::utf8_to_wide(platform::cp1251_to_utf8(cp1251));
}

std::string cp1251_from_wide(std::wstring_view text) {
    return platform::utf8_to_cp1251(platform::wide_to_utf8(text));
}

std::wstring wide(std::string_view utf8) {
    return platform::utf8_to_wide(utf8);
}

}  // namespace korvan::win32
