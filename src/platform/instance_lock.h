// Single-instance guard: an exclusive advisory lock on a per-user file (on
// Windows the named mutex "korvan", and the "path" is its name), held for the
// life of the process and released by the system when the process ends.
#pragma once

#include <string>

namespace korvan::platform {

enum class InstanceLockResult { acquired, already_running, failed };

// $XDG_RUNTIME_DIR/korvan.lock, or korvan-<uid>.lock in the temp folder.
std::string default_instance_lock_path();

// Tries to take the lock at `path`; on success the lock is kept until exit.
InstanceLockResult acquire_instance_lock(const std::string& path);

// Where the copy holding the lock at `lock_path` leaves its page address, so
// that a second start can open the browser on it: beside the lock, ".url" (on
// Windows in the user's temp folder).
std::string instance_address_path(const std::string& lock_path);

// Holder of the lock only: replaces the address file with `address` (a file of
// our own, readable by this user only), or removes it when `address` is empty.
bool publish_instance_address(const std::string& path, const std::string& address);

// The address a running copy left: read only from a plain file (no link) that
// belongs to this user, and at most a short line; false otherwise.
bool read_instance_address(const std::string& path, std::string& address);

}  // namespace korvan::platform
