#include <windows.h>

#include <vector>

#include "platform/executable_path.h"
#include "platform/wide_text_win32.h"

namespace korvan::platform {

const char* const kInstalledDataFromExecutable = ".";

std::string executable_path() {
    // The wide call: the narrow one gives '?' for every letter outside the
    // ANSI code page. It cuts a name that does not fit without saying so other
    // than by filling the buffer: grow until it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return utf8_of_wide(std::wstring_view(buffer.data(), length));
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvan::platform
