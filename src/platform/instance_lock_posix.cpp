#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/instance_lock.h"

namespace korvan::platform {

std::string default_instance_lock_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0' && access(runtime, W_OK) == 0) {
        return std::string(runtime) + "/korvan.lock";
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
    return dir + "/korvan-" + std::to_string(getuid()) + ".lock";
}

InstanceLockResult acquire_instance_lock(const std::string& path) {
    // The descriptor is deliberately never closed: the lock lives as long as the process.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return InstanceLockResult::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? InstanceLockResult::already_running
                                    : InstanceLockResult::failed;
    }
    return InstanceLockResult::acquired;
}

}  // namespace korvan::platform
