// Time for the rest of the program: a millisecond tick counter and sleep behind
// one interface, so that waits of "100 ticks" or "30 s of silence" can be driven
// by a manual clock in tests; plus the local time of day for journal stamps.
#pragma once

#include <atomic>
#include <cstdint>

namespace korvan::platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual std::uint64_t now_ms() const = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;
    // Sleeps until now_ms() reaches `deadline_ms`; returns at once when it has.
    // An absolute deadline keeps a periodic loop at its true rate: the
    // oversleep of one pass is taken off the next instead of adding up.
    virtual void sleep_until_ms(std::uint64_t deadline_ms) = 0;
};

// The real clock: std::chrono::steady_clock and a real sleep.
class SteadyClock final : public Clock {
  public:
    std::uint64_t now_ms() const override;
    void sleep_ms(std::uint32_t ms) override;
    void sleep_until_ms(std::uint64_t deadline_ms) override;
};

// A clock that moves only when told to; sleeping advances it instantly.
class TestClock final : public Clock {
  public:
    explicit TestClock(std::uint64_t start_ms = 1000) : now_(start_ms) {}
    std::uint64_t now_ms() const override { return now_.load(); }
    void sleep_ms(std::uint32_t ms) override { now_ += ms; }
    void sleep_until_ms(std::uint64_t deadline_ms) override {
        std::uint64_t now = now_.load();
        while (now < deadline_ms && !now_.compare_exchange_weak(now, deadline_ms)) {
        }
    }
    void advance(std::uint64_t ms) { now_ += ms; }

  private:
    std::atomic<std::uint64_t> now_;
};

// The clock the link code uses. Defaults to a process-wide SteadyClock; tests
// install their own (nullptr restores the steady one). Not meant to be switched
// while the link thread runs.
Clock& active_clock();
void use_clock(Clock* clock);

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Local wall-clock time of day.
TimeOfDay local_time_of_day();

}  // namespace korvan::platform
