// The link thread's pace: one pass per millisecond on absolute deadlines. A
// relative 1 ms sleep adds the timer's slack and the wake-up to every pass, so
// a block-per-pass upload runs 10-15 % slow; an absolute deadline takes each
// oversleep off the next wait. Passes missed while the machine was busy are
// caught up, at most kCatchUpTicks + 1 passes back to back, never in a burst.
// Receipt waits count clock milliseconds (receipt_ledger.h), so a catch-up
// pass never shortens one.
//
// Link thread only.
#pragma once

#include <cstdint>

namespace korvan {

// Passes that may run back to back to make up for a late wake-up.
constexpr std::uint64_t kCatchUpTicks = 1;

class TickPacer {
  public:
    // The deadline of the next pass, for a pass that ended at `now_ms`.
    std::uint64_t next(std::uint64_t now_ms);
    // The loop waited on something else (idle): the next pass is 1 ms from now.
    void restart(std::uint64_t now_ms) { deadline_ = now_ms; }

  private:
    std::uint64_t deadline_ = 0;
};

}  // namespace korvan
