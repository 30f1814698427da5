// Korvan's link and the stand-in device in one thread on simulated time: the
// link steps run over an in-memory port on the manual test clock, the device
// model answers through the same bytes, so thousands of exchanges take
// seconds. Each exchange runs with faults drawn from a seed and ends with a
// verdict: what Korvan reported against what the device holds.
//
// Installs its own clock and port opener and uses the process-wide link and
// device state: one at a time, on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "platform/clock.h"
#include "platform/fake_port.h"

namespace korvan::test {

enum class Operation { write, read, upload };

// How one exchange ended, judged against the device.
enum class Verdict {
    true_done,     // Korvan said done and the device holds it
    false_done,    // Korvan said done, the device does not hold it
    true_failed,   // Korvan said failed and the device does not hold it
    false_failed,  // Korvan said failed, yet the device holds it (safe, costly)
    undecided,     // no outcome within the exchange's time (no verdict came)
};

struct ExchangeResult {
    Operation operation = Operation::write;
    Verdict verdict = Verdict::undecided;
    std::string outcome;    // Korvan's status text at the end
    bool blind = false;     // faults counting cannot see were on
    bool read_back = true;  // a write: the read after it showed the written values
    devsim::Faults faults;
    std::uint64_t took_ms = 0;
};

struct ExchangeTotals {
    int exchanges = 0;
    std::map<Verdict, int> verdicts;
    int false_done_blind = 0;  // false "done" under faults counting cannot see
    int false_done_after_read_back = 0;
    std::uint64_t simulated_ms = 0;
    void add(const ExchangeResult& result);
};

class SimulatedExchange {
  public:
    explicit SimulatedExchange(std::uint32_t seed);
    ~SimulatedExchange();
    SimulatedExchange(const SimulatedExchange&) = delete;
    SimulatedExchange& operator=(const SimulatedExchange&) = delete;

    // Faults drawn from the seed for one exchange. Receipt delays stay below
    // the link's grace; `blind_allowed`: duplicates may meet lost frames.
    devsim::Faults random_faults(Operation operation, bool blind_allowed);
    // One exchange of a random kind with `faults`; the faults are off again afterwards.
    ExchangeResult run_random(const devsim::Faults& faults);
    ExchangeResult run(Operation operation, const devsim::Faults& faults);
    // An upload of `size` random bytes with `faults`.
    ExchangeResult upload_of(std::size_t size, const devsim::Faults& faults);

    // One pass of the link and the device: 1 ms of simulated time.
    void step();
    // Steps until `done` or `limit_ms` passed; whether `done` came.
    bool run_until(const std::function<bool()>& done, std::uint64_t limit_ms);

    devsim::Device& stand_in() { return *device_; }
    std::uint64_t now() const { return clock_.now_ms(); }

  private:
    ExchangeResult write(const devsim::Faults& faults);
    ExchangeResult read(const devsim::Faults& faults);
    ExchangeResult upload(const devsim::Faults& faults);
    // Lets late receipts, resends and a restart run out with no faults on.
    void settle();
    bool korvan_holds_device_config();

    platform::TestClock clock_;
    std::shared_ptr<platform::FakeLine> line_;
    std::unique_ptr<devsim::Device> device_;
    std::mt19937 random_;
};

const char* verdict_name(Verdict verdict);

}  // namespace korvan::test
