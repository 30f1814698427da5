#include <windows.h>

#include "platform/instance_lock.h"

namespace korvan::platform {

std::string default_instance_lock_path() {
    // A mutex name rather than a path: one per session, like the rest of the
    // user's programs.
    return "korvan";
}

InstanceLockResult acquire_instance_lock(const std::string& path) {
    HANDLE existing = OpenMutexA(MUTEX_ALL_ACCESS, TRUE, path.c_str());
    if (existing != nullptr) {
        CloseHandle(existing);
        return InstanceLockResult::already_running;
    }
    // The handle is deliberately never closed: the mutex lives as long as the
    // process, and the system drops it when the process ends.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, path.c_str());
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

}  // namespace korvan::platform
