#include <windows.h>
// Needs the types of windows.h first.
#include <timeapi.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace korvan::platform {
namespace {

SteadyClock steady_clock_instance;
std::atomic<Clock*> installed_clock{nullptr};
std::once_flag fine_timer;

}  // namespace

std::uint64_t SteadyClock::now_ms() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SteadyClock::sleep_ms(std::uint32_t ms) {
    // The default timer period is 15.6 ms; the link's 1 ms pass would become a
    // 16 ms one and a file transfer sixteen times slower. Kept until exit.
    std::call_once(fine_timer, [] { timeBeginPeriod(1); });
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
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return TimeOfDay{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace korvan::platform
