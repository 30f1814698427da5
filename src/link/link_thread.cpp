/*
 * Runs the link thread's loop: each pass sleeps until the pacer's next deadline, calls the
 * observer if one is set, clears rx_count, then runs receive_step and send_step and counts the
 * pass. When a pass leaves the link idle, the thread blocks on wake_signal until wake_link_thread
 * sets wake_pending, stop_flag is seen, or kIdleWaitMs passes, and then restarts the pacer from
 * the current time.
 */
#include "link/link_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/flags.h"
#include "device/device_state.h"
#include "link/link_state.h"
#include "link/link_steps.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "link/tick_pacer.h"
#include "platform/clock.h"

namespace korvan {

std::atomic<std::uint64_t> link_ticks{0};
std::atomic<void (*)()> link_pass_observer{nullptr};

namespace {

// A leaf lock: taken only around the wake flag, never with another lock held.
std::mutex wake_lock;
std::condition_variable wake_signal;
bool wake_pending = false;

// Nothing was read and nothing waits to be written or acknowledged.
bool link_idle() {
    // rx_count is reset at the start of each pass, before receive_step, so zero here means this
    // pass read nothing.
    return rx_count == 0 && !busy && !send_sf && !device.pending_n1 && !device.pending_n2 &&
           !device.pending_n5 && block_queue.empty() && command_queue.empty();
}

void idle_wait() {
    std::unique_lock<std::mutex> hold(wake_lock);
    wake_signal.wait_for(hold, std::chrono::milliseconds(kIdleWaitMs),
                         [] { return wake_pending || stop_flag; });
    // A wake that came during a busy pass is still pending here, so the predicate ends this wait
    // at once; clearing it afterwards makes one wake end only one wait.
    wake_pending = false;
}

}  // namespace

void wake_link_thread() {
    {
        std::lock_guard<std::mutex> hold(wake_lock);
        wake_pending = true;
    }
    wake_signal.notify_one();
}

int link_thread_main() {
    TickPacer pacer;
    while (!stop_flag) {
        platform::Clock& clock = platform::active_clock();
        clock.sleep_until_ms(pacer.next(clock.now_ms()));
        if (void (*observe)() = link_pass_observer.load(std::memory_order_relaxed)) {
            observe();
        }
        rx_count = 0;
        receive_step();
        send_step();
        link_ticks.fetch_add(1, std::memory_order_relaxed);
        if (link_idle()) {
            idle_wait();
            pacer.restart(platform::active_clock().now_ms());
        }
    }
    close_port();
    return 0;
}

}  // namespace korvan
