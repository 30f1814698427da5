/*
 * Gives SteadyClock real sleeps on std::chrono::steady_clock, the scale of now_ms(), and reads the
 * local time of day.
 */
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/clock.h"

namespace korvan::platform {

void SteadyClock::sleep_ms(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SteadyClock::sleep_until_ms(std::uint64_t deadline_ms) {
    // now_ms() counts whole milliseconds of the steady clock: the same scale.
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline_ms)));
}

TimeOfDay local_time_of_day() {
    timeval now{};
    // localtime_r writes into the local tm; milliseconds are the microseconds cut down, so 123999
    // us gives 123.
    gettimeofday(&now, nullptr);
    std::tm parts{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &parts);
    return TimeOfDay{parts.tm_hour, parts.tm_min, parts.tm_sec,
                     static_cast<int>(now.tv_usec / 1000)};
}

}  // namespace korvan::platform
