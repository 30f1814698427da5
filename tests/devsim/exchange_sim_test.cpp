// Korvan's link against the stand-in device on simulated time: every outcome
// Korvan reports must be what the device holds, whatever the timing of its
// answers.
#include "exchange_sim.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "link/receipt_ledger.h"

namespace korvan::test {
namespace {

struct TimingCase {
    const char* name;
    devsim::Faults faults;
    // A lost command (written once) may truly fail its operation.
    bool may_fail = false;
    friend std::ostream& operator<<(std::ostream& out, const TimingCase& c) {
        return out << c.name;
    }
};

devsim::Faults late_by(std::uint32_t ms) {
    devsim::Faults faults;
    faults.receipt_delay_ms = ms;
    return faults;
}

devsim::Faults with(void (*change)(devsim::Faults&)) {
    devsim::Faults faults;
    change(faults);
    return faults;
}

class ExchangeTiming : public ::testing::TestWithParam<TimingCase> {};

// Late, lost and duplicated receipts and lost packets: each operation ends
// with an outcome that is true of the device, and done wherever the device
// took everything.
TEST_P(ExchangeTiming, EveryOperationEndsTrue) {
    SimulatedExchange exchange(7);
    for (int round = 0; round < 3; ++round) {
        for (const Operation operation : {Operation::write, Operation::read, Operation::upload}) {
            const ExchangeResult result = exchange.run(operation, GetParam().faults);
            const bool accepted = result.verdict == Verdict::true_done ||
                                  (GetParam().may_fail && result.verdict == Verdict::true_failed);
            EXPECT_TRUE(accepted) << "operation " << static_cast<int>(operation) << " ended \""
                                  << result.outcome << "\": " << verdict_name(result.verdict);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stand_in, ExchangeTiming,
    ::testing::Values(TimingCase{"receipts_on_time", late_by(0)},
                      TimingCase{"receipts_50ms_late", late_by(50)},
                      TimingCase{"receipts_99ms_late", late_by(99)},
                      TimingCase{"receipts_101ms_late", late_by(101)},
                      TimingCase{"receipts_150ms_late", late_by(150)},
                      TimingCase{"receipts_300ms_late", late_by(300)},
                      // Close to the grace, counted from the receipt's own write.
                      TimingCase{"receipts_close_to_the_grace",
                                 late_by(static_cast<std::uint32_t>(kReceiptGraceMs) - 60)},
                      TimingCase{"receipts_late_by_random_delays", with([](devsim::Faults& f) {
                                     f.receipt_delay_ms = 0;
                                     f.receipt_delay_max_ms = 400;
                                 })},
                      TimingCase{"every_third_receipt_lost",
                                 with([](devsim::Faults& f) { f.drop_receipt_every = 3; })},
                      TimingCase{"every_fourth_host_frame_lost",
                                 with([](devsim::Faults& f) { f.lose_incoming_every = 4; }), true},
                      TimingCase{"every_third_device_frame_lost",
                                 with([](devsim::Faults& f) { f.lose_outgoing_every = 3; })},
                      TimingCase{"receipts_duplicated_50ms_later",
                                 with([](devsim::Faults& f) { f.duplicate_receipt_every = 2; })},
                      TimingCase{"duplicated_and_late", with([](devsim::Faults& f) {
                                     f.duplicate_receipt_every = 3;
                                     f.receipt_delay_ms = 150;
                                 })},
                      TimingCase{"stray_result_at_block_10",
                                 with([](devsim::Faults& f) { f.stray_result_at_block = 10; })},
                      TimingCase{"slow_receipt_every_fourth_block", with([](devsim::Faults& f) {
                                     f.slow_ack_every = 4;
                                     f.slow_ack_ms = 600;
                                 })}),
    [](const ::testing::TestParamInfo<TimingCase>& param) {
        return std::string(param.param.name);
    });

// A firmware upload of 257 blocks whose device sends a success verdict at
// block 10: the verdict is ignored, the upload runs to its real end.
TEST(ExchangeVerdict, StrayResultAtBlock10IsNotTheUploadsEnd) {
    SimulatedExchange exchange(3);
    devsim::Faults faults;
    faults.stray_result_at_block = 10;
    const ExchangeResult result = exchange.upload_of(256 * 256, faults);
    EXPECT_EQ(result.outcome, "2");
    EXPECT_EQ(result.verdict, Verdict::true_done);
    EXPECT_EQ(exchange.stand_in().stats().firmware_bytes, 256u * 256u);
}

// Many exchanges with random faults: no false "done" wherever counting can
// see the fault; false "failed" is safe and only counted.
TEST(ExchangeRandomized, NoFalseDoneInTwoHundredExchanges) {
    SimulatedExchange exchange(20);
    ExchangeTotals totals;
    for (int i = 0; i < 200; ++i) {
        const Operation operation = static_cast<Operation>(i % 3);
        const ExchangeResult result =
            exchange.run(operation, exchange.random_faults(operation, true));
        totals.add(result);
        if (result.verdict == Verdict::false_done && !result.blind) {
            ADD_FAILURE() << "exchange " << i << ": false done, operation "
                          << static_cast<int>(operation) << ", outcome " << result.outcome;
        }
    }
    EXPECT_EQ(totals.false_done_after_read_back, 0);
    EXPECT_GT(totals.verdicts[Verdict::true_done], 100);
    RecordProperty("false_failed", totals.verdicts[Verdict::false_failed]);
    RecordProperty("false_done_blind", totals.false_done_blind);
}

}  // namespace
}  // namespace korvan::test
