// Many exchanges (configuration writes with their read-back, reads, firmware
// uploads) between Korvan's link and the stand-in's device model on simulated
// time, each with faults drawn from the seed. Prints how the outcomes Korvan
// reported compare with what the device holds.
//
//   exchange_bench [count] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "devsim/exchange_sim.h"

int main(int argc, char** argv) {
    using korvan::test::Operation;
    using korvan::test::Verdict;
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);

    const auto start = std::chrono::steady_clock::now();
    korvan::test::SimulatedExchange exchange(seed);
    korvan::test::ExchangeTotals totals;
    int false_done_seen = 0;  // false "done" where counting could see the fault
    for (int i = 0; i < count; ++i) {
        const auto operation = static_cast<Operation>(i % 3);
        const korvan::test::ExchangeResult result =
            exchange.run(operation, exchange.random_faults(operation, true));
        totals.add(result);
        if (result.verdict == Verdict::false_done && !result.blind) {
            ++false_done_seen;
            std::printf("false done: exchange %d, operation %d, outcome %s\n", i,
                        static_cast<int>(operation), result.outcome.c_str());
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("exchanges %d (seed %u), simulated %.0f s in %.1f s of wall time\n",
                totals.exchanges, seed, static_cast<double>(totals.simulated_ms) / 1000.0, wall);
    for (const Verdict verdict : {Verdict::true_done, Verdict::true_failed, Verdict::false_failed,
                                  Verdict::false_done, Verdict::undecided}) {
        std::printf("  %-13s %d\n", korvan::test::verdict_name(verdict), totals.verdicts[verdict]);
    }
    std::printf("  false done where counting sees the fault: %d\n", false_done_seen);
    std::printf("  false done under blind faults (duplicate receipt + lost frame): %d\n",
                totals.false_done_blind);
    std::printf("  false done once read back: %d\n", totals.false_done_after_read_back);
    return false_done_seen == 0 && totals.false_done_after_read_back == 0 ? 0 : 1;
}
