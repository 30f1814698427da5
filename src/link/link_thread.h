// The link thread: polls the serial port for the life of the program. Each pass
// (one "tick") waits for its 1 ms deadline on the link clock (tick_pacer.h),
// runs one receive step and one send step; it leaves its loop after stop_flag is set and closes the
// port on its way out. port_lock is a process-wide object that outlives the thread, so a late query
// from the server thread never meets a dead lock.
//
// A pass that found nothing to do (no bytes read, no receipt awaited, nothing
// pending or queued) is followed by an idle wait of up to kIdleWaitMs instead,
// which wake_link_thread ends at once: an idle link costs a few wake-ups per
// second instead of a thousand. Receipt waits and the silence watch count
// milliseconds, not passes.
#pragma once

#include <atomic>
#include <cstdint>

namespace korvan {

constexpr int kIdleWaitMs = 10;

// Passes of the loop so far (read by benchmarks and diagnostics).
extern std::atomic<std::uint64_t> link_ticks;
// Called on the link thread at the start of every pass when set (benchmarks
// time the passes with it); set before the thread starts.
extern std::atomic<void (*)()> link_pass_observer;

// Ends an idle wait: called after queuing a frame or opening a port (any thread).
void wake_link_thread();

int link_thread_main();

}  // namespace korvan
