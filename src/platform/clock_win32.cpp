#include <windows.h>
// Needs the types of windows.h first.
#include <timeapi.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace korvan::platform {
namespace {

std::once_flag fine_timer;

}  // namespace

void SteadyClock::sleep_ms(std::uint32_t ms) {
    // The default timer period is 15.6 ms; the link's 1 ms pass would become a
    // 16 ms one and a file transfer sixteen times slower. Kept until exit.
    std::call_once(fine_timer, [] { timeBeginPeriod(1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SteadyClock::sleep_until_ms(std::uint64_t deadline_ms) {
    std::call_once(fine_timer, [] { timeBeginPeriod(1); });
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline_ms)));
}

TimeOfDay local_time_of_day() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return TimeOfDay{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace korvan::platform
