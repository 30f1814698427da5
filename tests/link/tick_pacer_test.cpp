#include "link/tick_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan {
namespace {

// Each step: the time a pass ended, and the deadline the pacer gives next.
struct PaceStep {
    std::uint64_t ended;
    std::uint64_t deadline;
};

void expect_pace(TickPacer& pacer, const std::vector<PaceStep>& steps) {
    for (const PaceStep& step : steps) {
        EXPECT_EQ(pacer.next(step.ended), step.deadline) << "pass ended at " << step.ended;
    }
}

TEST(TickPacer, KeepsAbsoluteMillisecondDeadlines) {
    TickPacer pacer;
    // A pass that ends late inside its millisecond does not push the next one.
    expect_pace(pacer, {{100, 101}, {101, 102}, {102, 103}, {103, 104}});
}

TEST(TickPacer, CatchesUpALateWakeUpWithinTheBound) {
    TickPacer pacer;
    expect_pace(pacer, {{100, 101},
                        // woke 2 ms late: two passes due at once, then on time
                        {103, 102},
                        {103, 103},
                        {103, 104}});
}

TEST(TickPacer, DropsWhatALongStallMissedInsteadOfBursting) {
    TickPacer pacer;
    expect_pace(pacer, {{100, 101}});
    // 400 ms stalled: kCatchUpTicks + 1 passes run at once, then the pace resumes.
    for (std::uint64_t i = 0; i <= kCatchUpTicks; ++i) {
        EXPECT_EQ(pacer.next(500), 500 - kCatchUpTicks + i);
    }
    expect_pace(pacer, {{500, 501}, {501, 502}});
}

TEST(TickPacer, StartsAfreshAfterAnIdleWait) {
    TickPacer pacer;
    expect_pace(pacer, {{100, 101}});
    pacer.restart(150);
    expect_pace(pacer, {{150, 151}, {151, 152}});
}

}  // namespace
}  // namespace korvan
