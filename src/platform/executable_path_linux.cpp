#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace korvan::platform {

const char* const kInstalledDataFromExecutable = "../share/korvan";

std::string executable_path() {
    // readlink does not say whether it cut the name: grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        if (buffer.size() >= 65536) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvan::platform
