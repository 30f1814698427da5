#include "core/utf8_path.h"

#include <exception>

namespace korvan {

// The standard library reports a failed conversion only by throwing; it is
// caught here so that no caller has to know.
std::filesystem::path path_from_utf8(std::string_view utf8) {
    try {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception&) {
        return {};
    }
}

std::string utf8_of_path(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace korvan
