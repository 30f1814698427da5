#include "link/port_list.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/flags.h"
#include "link/port_discovery.h"
#include "platform/clock.h"
#include "platform/folder_watch.h"

namespace korvan {

void PortRefreshSchedule::listed(std::uint64_t started_ms, std::uint64_t ended_ms,
                                 std::uint64_t changes_seen) {
    listed_at_ = ended_ms;
    quiet_ms_ = kCostShare * (ended_ms - std::min(started_ms, ended_ms));
    read_ = false;
    listed_changes_ = changes_seen;
}

bool PortRefreshSchedule::read() {
    const bool first = !read_;
    read_ = true;
    return first;
}

void PortRefreshSchedule::changed(std::uint64_t now_ms) {
    ++changes_;
    changed_at_ = now_ms;
}

std::uint64_t PortRefreshSchedule::wait_ms(std::uint64_t now_ms) const {
    // A list nobody looks at is not worth a walk of every process's files.
    if (!read_) {
        return kNever;
    }
    std::uint64_t due_at = listed_at_ + std::max(kPeriodMs, quiet_ms_);
    if (changes_ != listed_changes_) {
        const std::uint64_t after_change =
            std::max(changed_at_ + kSettleMs, listed_at_ + std::min(kPeriodMs, quiet_ms_));
        due_at = std::min(due_at, after_change);
    }
    return now_ms >= due_at ? 0 : due_at - now_ms;
}

bool PortRefreshSchedule::due(std::uint64_t now_ms) const {
    return wait_ms(now_ms) == 0;
}

namespace {

// The longest wait of the watch: it looks at stop_flag at least this often.
constexpr std::uint32_t kLongestWaitMs = 1000;

// A leaf lock around the kept text and its schedule.
std::mutex list_lock;
std::string kept_text;
PortRefreshSchedule schedule;
// Bumped by every listing made on a caller's thread: a background listing that
// began before it lists an older setup and is dropped.
std::uint64_t generation = 0;
std::atomic<std::uint64_t> watch_listings{0};

// A leaf lock around the running watch, so a wake never meets a dead one.
std::mutex watch_lock;
platform::FolderWatch* running_watch = nullptr;

void list_and_keep(bool supersede) {
    platform::Clock& clock = platform::active_clock();
    std::uint64_t listing_generation = 0;
    std::uint64_t changes = 0;
    {
        std::lock_guard<std::mutex> hold(list_lock);
        if (supersede) {
            ++generation;
        }
        listing_generation = generation;
        changes = schedule.changes_seen();
    }
    const std::uint64_t started = clock.now_ms();
    std::string text = list_usable_ports(port_discovery_setup());
    const std::uint64_t ended = clock.now_ms();
    std::lock_guard<std::mutex> hold(list_lock);
    if (listing_generation == generation) {
        kept_text = std::move(text);
        schedule.listed(started, ended, changes);
    }
}

}  // namespace

std::string kept_port_list() {
    bool wake = false;
    std::string text;
    {
        std::lock_guard<std::mutex> hold(list_lock);
        // The first read after a listing lets the watch count from it.
        wake = schedule.read() || schedule.due(platform::active_clock().now_ms());
        text = kept_text;
    }
    if (wake) {
        wake_port_watch();
    }
    return text;
}

void refresh_port_list() {
    list_and_keep(true);
}

void note_ports_changed() {
    {
        std::lock_guard<std::mutex> hold(list_lock);
        schedule.changed(platform::active_clock().now_ms());
    }
    wake_port_watch();
}

void wake_port_watch() {
    std::lock_guard<std::mutex> hold(watch_lock);
    if (running_watch != nullptr) {
        running_watch->wake();
    }
}

std::uint64_t port_watch_listings() {
    return watch_listings.load();
}

std::uint64_t port_changes_noted() {
    std::lock_guard<std::mutex> hold(list_lock);
    return schedule.changes_seen();
}

bool port_watch_running() {
    std::lock_guard<std::mutex> hold(watch_lock);
    return running_watch != nullptr;
}

int port_watch_main() {
    platform::FolderWatch watch;
    watch.watch(port_discovery_setup().dev_root);
    {
        std::lock_guard<std::mutex> hold(watch_lock);
        running_watch = &watch;
    }
    platform::Clock& clock = platform::active_clock();
    while (!stop_flag) {
        std::uint64_t wait = 0;
        {
            std::lock_guard<std::mutex> hold(list_lock);
            wait = schedule.wait_ms(clock.now_ms());
        }
        if (wait == 0) {
            list_and_keep(false);
            ++watch_listings;
            continue;
        }
        const std::uint32_t timeout =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, kLongestWaitMs));
        if (watch.wait(timeout) == platform::FolderWatch::Wake::change) {
            std::lock_guard<std::mutex> hold(list_lock);
            schedule.changed(clock.now_ms());
        }
    }
    std::lock_guard<std::mutex> hold(watch_lock);
    running_watch = nullptr;
    return 0;
}

}  // namespace korvan
