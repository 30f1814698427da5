#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/folder_watch.h"

namespace korvan::platform {

// COM ports come and go without a folder to watch: waits end by a wake or by
// time, and the periodic listing finds new ports.
struct FolderWatch::Handles {
    std::mutex lock;
    std::condition_variable signal;
    bool woken = false;
};

FolderWatch::FolderWatch() : handles_(std::make_unique<Handles>()) {}

FolderWatch::~FolderWatch() = default;

bool FolderWatch::watch(const std::string& /*folder*/) {
    return false;
}

FolderWatch::Wake FolderWatch::wait(std::uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(handles_->lock);
    const bool woken = handles_->signal.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                                 [this] { return handles_->woken; });
    handles_->woken = false;
    return woken ? Wake::woken : Wake::time;
}

void FolderWatch::wake() {
    {
        std::lock_guard<std::mutex> hold(handles_->lock);
        handles_->woken = true;
    }
    handles_->signal.notify_one();
}

}  // namespace korvan::platform
