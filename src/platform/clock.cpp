// The parts of the clock that need no operating system: the steady clock's
// reading and the clock a test may install in its place.
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace korvan::platform {
namespace {

SteadyClock steady_clock_instance;
std::atomic<Clock*> installed_clock{nullptr};

}  // namespace

std::uint64_t SteadyClock::now_ms() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Clock& active_clock() {
    Clock* clock = installed_clock.load();
    return clock != nullptr ? *clock : steady_clock_instance;
}

void use_clock(Clock* clock) {
    installed_clock.store(clock);
}

}  // namespace korvan::platform
