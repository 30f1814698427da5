// Between the program's Windows-1251 texts and Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace korvan::window {

inline QString from_cp1251(std::string_view text) {
    return QString::fromStdString(platform::cp1251_to_utf8(text));
}

// Characters without a Windows-1251 form become '?'.
inline std::string to_cp1251(const QString& text) {
    return platform::utf8_to_cp1251(text.toStdString());
}

}  // namespace korvan::window
