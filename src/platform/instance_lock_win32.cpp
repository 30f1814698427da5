#include <windows.h>

#include "platform/instance_lock.h"
#include "platform/wide_text_win32.h"

namespace korvan::platform {
namespace {

constexpr DWORD kLongestAddress = 256;

}  // namespace

std::string default_instance_lock_path() {
    // A mutex name rather than a path: one per session, like the rest of the
    // user's programs.
    return "korvan";
}

InstanceLockResult acquire_instance_lock(const std::string& path) {
    const std::wstring name = wide_of_utf8(path);
    HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name.c_str());
    if (existing != nullptr) {
        CloseHandle(existing);
        return InstanceLockResult::already_running;
    }
    // The handle is deliberately never closed: the mutex lives as long as the
    // process, and the system drops it when the process ends.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) {
        return InstanceLockResult::failed;
    }
    // Another copy may have created it between the two calls.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return InstanceLockResult::already_running;
    }
    return InstanceLockResult::acquired;
}

std::string instance_address_path(const std::string& lock_path) {
    // A lock given as a path (tests) has the file beside it, as on Linux.
    if (lock_path.find_first_of("/\\") != std::string::npos) {
        const std::string suffix = ".lock";
        const bool has_suffix =
            lock_path.size() >= suffix.size() &&
            lock_path.compare(lock_path.size() - suffix.size(), suffix.size(), suffix) == 0;
        return (has_suffix ? lock_path.substr(0, lock_path.size() - suffix.size()) : lock_path) +
               ".url";
    }
    // The mutex's name: the file goes to the user's own temp folder, where
    // other users can neither read nor plant it. The wide call: a profile
    // folder is often named in the user's own letters.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        return {};
    }
    return utf8_of_wide(std::wstring_view(folder, length)) + lock_path + ".url";
}

bool publish_instance_address(const std::string& path, const std::string& address) {
    if (path.empty()) {
        return false;
    }
    // Whatever is there goes first; the new file is created afresh and is ours.
    const std::wstring file_name = wide_of_utf8(path);
    DeleteFileW(file_name.c_str());
    if (address.empty()) {
        return true;
    }
    HANDLE file = CreateFileW(file_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::string line = address + "\n";
    DWORD written = 0;
    const bool ok =
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
        written == line.size();
    CloseHandle(file);
    return ok;
}

bool read_instance_address(const std::string& path, std::string& address) {
    if (path.empty()) {
        return false;
    }
    // A link is opened as itself and then refused: only a plain file counts.
    HANDLE file = CreateFileW(wide_of_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    char buffer[kLongestAddress];
    DWORD got = 0;
    const bool plain = GetFileType(file) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const bool read = plain && ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    if (!read || got == 0 || got >= kLongestAddress) {
        return false;
    }
    address.assign(buffer, got);
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) {
        address.pop_back();
    }
    return true;
}

}  // namespace korvan::platform
