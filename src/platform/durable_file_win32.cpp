#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/durable_file.h"

namespace korvan::platform {
namespace {

std::wstring widened(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

}  // namespace

NewFile write_new_file_durably(const std::string& path, const std::string& bytes, int& error) {
    const HANDLE file = CreateFileW(widened(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::exists
                                                                           : NewFile::failed;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, piece, &wrote, nullptr) || wrote == 0) {
            error = static_cast<int>(GetLastError());
            CloseHandle(file);
            return NewFile::failed;
        }
        done += wrote;
    }
    if (!FlushFileBuffers(file)) {
        error = static_cast<int>(GetLastError());
        CloseHandle(file);
        return NewFile::failed;
    }
    if (!CloseHandle(file)) {
        error = static_cast<int>(GetLastError());
        return NewFile::failed;
    }
    return NewFile::written;
}

void flush_folder(const std::string&) {
    // A rename is put on the medium by the file system itself here.
}

}  // namespace korvan::platform
