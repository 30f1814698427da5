#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/clock.h"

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

void SteadyClock::sleep_ms(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& active_clock() {
    Clock* clock = installed_clock.load();
    return clock != nullptr ? *clock : steady_clock_instance;
}

void use_clock(Clock* clock) {
    installed_clock.store(clock);
}

TimeOfDay local_time_of_day() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm parts{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &parts);
    return TimeOfDay{parts.tm_hour, parts.tm_min, parts.tm_sec,
                     static_cast<int>(now.tv_usec / 1000)};
}

}  // namespace korvan::platform
