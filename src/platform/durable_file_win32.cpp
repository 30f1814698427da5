/*
 * Keeps the POSIX contract with Win32 calls: CREATE_NEW refuses an existing file, WriteFile runs
 * in pieces, FlushFileBuffers pushes the data to the medium before the handle is closed, and error
 * carries GetLastError of the failing step.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/durable_file.h"

namespace korvan::platform {
namespace {

// The UTF-8 path as the wide name the W calls take.
std::filesystem::path wide_path(const std::string& path) {
    // The bytes are taken as char8_t so that the path is decoded as UTF-8 rather than in the ANSI
    // code page.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

}  // namespace

NewFile write_new_file_durably(const std::string& path, const std::string& bytes, int& error) {
    const HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::exists
                                                                           : NewFile::failed;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each piece is at most 1 MiB (1 << 20), so its length fits the DWORD WriteFile takes; a 3
        // MiB string goes out in three calls.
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
