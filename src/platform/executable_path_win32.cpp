#include <windows.h>

#include <vector>

#include "platform/executable_path.h"

namespace korvan::platform {

const char* const kInstalledDataFromExecutable = ".";

std::string executable_path() {
    // In the ANSI code page, as every narrow file function of this program
    // takes its paths. The call cuts a name that does not fit without saying
    // so other than by filling the buffer: grow until it fits.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvan::platform
