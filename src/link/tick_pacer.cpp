#include "link/tick_pacer.h"

namespace korvan {

std::uint64_t TickPacer::next(std::uint64_t now_ms) {
    if (deadline_ == 0) {
        deadline_ = now_ms;
    }
    deadline_ += 1;
    // Far behind (a stall, a suspended machine): drop what cannot be made up.
    if (deadline_ + kCatchUpTicks < now_ms) {
        deadline_ = now_ms - kCatchUpTicks;
    }
    return deadline_;
}

}  // namespace korvan
