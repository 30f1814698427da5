#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/port_probe.h"

namespace korvan::platform {
namespace {

bool is_process_folder(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// Whether one of the open files of process folder `pid_dir` (under /proc) is
// the character device `device`.
bool holds_device(int proc_fd, const char* pid_dir, dev_t device) {
    const std::string fd_dir = std::string(pid_dir) + "/fd";
    const int dir_fd = openat(proc_fd, fd_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        return false;  // gone meanwhile, or not ours to see
    }
    DIR* entries = fdopendir(dir_fd);
    if (entries == nullptr) {
        close(dir_fd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(entries)) {
        struct stat target {};
        // Following the link gives the open file itself.
        if (entry->d_name[0] != '.' && fstatat(dir_fd, entry->d_name, &target, 0) == 0 &&
            S_ISCHR(target.st_mode) && target.st_rdev == device) {
            found = true;
            break;
        }
    }
    closedir(entries);
    return found;
}

std::string program_name(const char* pid_dir) {
    std::ifstream comm(std::string("/proc/") + pid_dir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

PortHolder find_port_holder(const std::string& path) {
    PortHolder holder;
    struct stat port {};
    if (stat(path.c_str(), &port) != 0 || !S_ISCHR(port.st_mode)) {
        return holder;
    }
    const int proc_fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd < 0) {
        return holder;
    }
    DIR* processes = fdopendir(proc_fd);
    if (processes == nullptr) {
        close(proc_fd);
        return holder;
    }
    const long long self = getpid();
    while (const dirent* entry = readdir(processes)) {
        if (!is_process_folder(entry->d_name)) {
            continue;
        }
        const long long id = std::atoll(entry->d_name);
        if (id != self && holds_device(proc_fd, entry->d_name, port.st_rdev)) {
            holder.found = true;
            holder.id = id;
            holder.program = program_name(entry->d_name);
            break;
        }
    }
    closedir(processes);
    return holder;
}

bool can_open_exclusively(const std::string& path) {
    // Non-blocking, so that a modem line without carrier cannot stall the probe,
    // and without a controlling terminal, so that probing never adopts one.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;  // EBUSY: another program made it exclusive
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);  // also drops the lock just taken
    return free && !find_port_holder(path).found;
}

}  // namespace korvan::platform
