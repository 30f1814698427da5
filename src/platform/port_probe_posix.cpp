#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/port_probe.h"

namespace korvan::platform {

bool can_open_exclusively(const std::string& path) {
    // Non-blocking, so that a modem line without carrier cannot stall the probe,
    // and without a controlling terminal, so that probing never adopts one.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);  // also drops the lock just taken
    return free;
}

}  // namespace korvan::platform
