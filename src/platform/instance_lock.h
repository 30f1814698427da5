// Single-instance guard: an exclusive advisory lock on a per-user file, held for
// the life of the process and released by the kernel when the process ends.
#pragma once

#include <string>

namespace korvan::platform {

enum class InstanceLockResult { acquired, already_running, failed };

// $XDG_RUNTIME_DIR/korvan.lock, or korvan-<uid>.lock in the temp folder.
std::string default_instance_lock_path();

// Tries to take the lock at `path`; on success the lock is kept until exit.
InstanceLockResult acquire_instance_lock(const std::string& path);

}  // namespace korvan::platform
