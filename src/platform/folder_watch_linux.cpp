#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>

#include "platform/folder_watch.h"

namespace korvan::platform {

struct FolderWatch::Handles {
    int changes = -1;  // inotify
    int wakes = -1;    // eventfd
};

namespace {

// Reads whatever is pending so that the next wait blocks again.
bool drain(int fd) {
    char buffer[4096];
    bool any = false;
    while (read(fd, buffer, sizeof buffer) > 0) {
        any = true;
    }
    return any;
}

}  // namespace

FolderWatch::FolderWatch() : handles_(std::make_unique<Handles>()) {
    handles_->wakes = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FolderWatch::~FolderWatch() {
    for (int fd : {handles_->changes, handles_->wakes}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool FolderWatch::watch(const std::string& folder) {
    if (handles_->changes < 0) {
        handles_->changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    // IN_ATTRIB: a new node is often usable only once its rights were set.
    return handles_->changes >= 0 &&
           inotify_add_watch(
               handles_->changes, folder.c_str(),
               IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) >= 0;
}

FolderWatch::Wake FolderWatch::wait(std::uint32_t timeout_ms) {
    pollfd fds[2] = {{handles_->changes, POLLIN, 0}, {handles_->wakes, POLLIN, 0}};
    // A negative descriptor is skipped by poll, so a failed watch only waits.
    if (poll(fds, 2, static_cast<int>(timeout_ms)) <= 0) {
        return Wake::time;
    }
    const bool woken = (fds[1].revents & POLLIN) != 0 && drain(handles_->wakes);
    const bool changed = (fds[0].revents & POLLIN) != 0 && drain(handles_->changes);
    if (changed) {
        return Wake::change;
    }
    return woken ? Wake::woken : Wake::time;
}

void FolderWatch::wake() {
    const std::uint64_t one = 1;
    if (handles_->wakes >= 0) {
        (void)!write(handles_->wakes, &one, sizeof one);
    }
}

}  // namespace korvan::platform
