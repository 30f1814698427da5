/*
 * Keeps one running copy per user through a flock on a lock file, and lets the holder leave its
 * page address in a .url file beside the lock for a second start to read back.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/instance_lock.h"

namespace korvan::platform {

std::string default_instance_lock_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is set, non-empty and writable; otherwise the uid in
    // the name keeps users apart in a shared temp folder.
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
    // LOCK_NB makes a lock that is already held fail at once with EWOULDBLOCK, which is read as
    // another copy running.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? InstanceLockResult::already_running
                                    : InstanceLockResult::failed;
    }
    return InstanceLockResult::acquired;
}

std::string instance_address_path(const std::string& lock_path) {
    const std::string suffix = ".lock";
    const bool has_suffix =
        lock_path.size() >= suffix.size() &&
        lock_path.compare(lock_path.size() - suffix.size(), suffix.size(), suffix) == 0;
    // "/run/user/1000/korvan.lock" gives "/run/user/1000/korvan.url"; a path without ".lock" just
    // has ".url" appended.
    return (has_suffix ? lock_path.substr(0, lock_path.size() - suffix.size()) : lock_path) +
           ".url";
}

bool publish_instance_address(const std::string& path, const std::string& address) {
    // Whatever is there (a stale file, a link someone put there) goes first;
    // the new file is created afresh and is ours.
    unlink(path.c_str());
    if (address.empty()) {
        return true;
    }
    // O_EXCL with O_NOFOLLOW refuses anything that appeared after the unlink, a link included.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string line = address + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written;
}

bool read_instance_address(const std::string& path, std::string& address) {
    constexpr std::size_t kLongest = 256;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    char buffer[kLongest];
    ssize_t got = -1;
    // Content is read only from a regular file owned by this user; anything else leaves got at -1.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid()) {
        got = read(fd, buffer, sizeof buffer);
    }
    close(fd);
    // A read that fills all 256 bytes is refused, so an address line is at most 255 bytes
    // including its newline.
    if (got <= 0 || static_cast<std::size_t>(got) >= kLongest) {
        return false;
    }
    address.assign(buffer, static_cast<std::size_t>(got));
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) {
        address.pop_back();
    }
    return true;
}

}  // namespace korvan::platform
