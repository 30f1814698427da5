#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/port_probe.h"

namespace korvan::platform {
namespace {

// The file system type of a pseudo-terminal folder (linux/magic.h).
constexpr long kDevptsMagic = 0x1cd1;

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

struct Wanted {
    DeviceIdentity identity;
    std::size_t index = 0;  // into the caller's paths
};

// The character devices among `paths`, with where each goes in the answer.
std::vector<Wanted> wanted_devices(const std::vector<std::string>& paths) {
    std::vector<Wanted> wanted;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat node {};
        if (stat(paths[i].c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) {
            continue;
        }
        struct statfs folder {};
        const bool pty = statfs(paths[i].c_str(), &folder) == 0 && folder.f_type == kDevptsMagic;
        wanted.push_back({{node.st_rdev, node.st_dev, pty}, i});
    }
    return wanted;
}

std::string program_name(const char* pid_dir) {
    std::ifstream comm(std::string("/proc/") + pid_dir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Marks in `holders` every wanted device that one of the open files of
// process folder `pid_dir` is; the found ones leave `wanted`.
void match_open_files(int proc_fd, const char* pid_dir, long long id, std::vector<Wanted>& wanted,
                      std::vector<PortHolder>& holders) {
    const std::string fd_dir = std::string(pid_dir) + "/fd";
    const int dir_fd = openat(proc_fd, fd_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        return;  // gone meanwhile, or not ours to see
    }
    DIR* entries = fdopendir(dir_fd);
    if (entries == nullptr) {
        close(dir_fd);
        return;
    }
    while (!wanted.empty()) {
        const dirent* entry = readdir(entries);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat target {};
        // Following the link gives the open file itself.
        if (fstatat(dir_fd, entry->d_name, &target, 0) != 0) {
            if (errno == EACCES) {
                break;  // a process we may list but not look into: none of its files shows
            }
            continue;  // closed meanwhile
        }
        if (!S_ISCHR(target.st_mode)) {
            continue;
        }
        const DeviceIdentity open_file{target.st_rdev, target.st_dev, false};
        for (auto it = wanted.begin(); it != wanted.end();) {
            if (is_same_device(it->identity, open_file)) {
                holders[it->index] = {true, program_name(pid_dir), id};
                it = wanted.erase(it);
            } else {
                ++it;
            }
        }
    }
    closedir(entries);
}

}  // namespace

std::vector<PortHolder> find_port_holders(const std::vector<std::string>& paths) {
    std::vector<PortHolder> holders(paths.size());
    std::vector<Wanted> wanted = wanted_devices(paths);
    if (wanted.empty()) {
        return holders;
    }
    const int proc_fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd < 0) {
        return holders;
    }
    DIR* processes = fdopendir(proc_fd);
    if (processes == nullptr) {
        close(proc_fd);
        return holders;
    }
    const long long self = getpid();
    while (!wanted.empty()) {
        const dirent* entry = readdir(processes);
        if (entry == nullptr) {
            break;
        }
        if (!is_process_folder(entry->d_name)) {
            continue;
        }
        const long long id = std::atoll(entry->d_name);
        if (id != self) {
            match_open_files(proc_fd, entry->d_name, id, wanted, holders);
        }
    }
    closedir(processes);
    return holders;
}

PortHolder find_port_holder(const std::string& path) {
    return find_port_holders({path}).front();
}

bool opens_exclusively(const std::string& path) {
    // Non-blocking, so that a modem line without carrier cannot stall the probe,
    // and without a controlling terminal, so that probing never adopts one.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;  // EBUSY: another program made it exclusive
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);  // also drops the lock just taken
    return free;
}

bool can_open_exclusively(const std::string& path) {
    return opens_exclusively(path) && !find_port_holder(path).found;
}

}  // namespace korvan::platform
