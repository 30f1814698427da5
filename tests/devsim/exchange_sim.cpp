/*
 * Runs Korvan's link and a devsim::Device in one thread on a manual test clock. Each step advances
 * 1 ms, ticks the device, feeds the device's output into the fake line, then runs the link's
 * receive and send steps. The constructor installs the clock and port opener, routes bytes written
 * to the line into the device, and waits for the first telemetry; the destructor undoes this. Each
 * exchange starts a write, read or upload, waits for it to end, then compares Korvan's status text
 * with what the device holds to give a Verdict, and settles with faults off.
 */
#include "exchange_sim.h"

#include <mutex>
#include <string_view>

#include "config/config_model.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "devsim/simulator.h"
#include "link/firmware_upload.h"
#include "link/link_steps.h"
#include "link/receipt_ledger.h"
#include "link/serial_link.h"
#include "support/test_support.h"
#include "ui/journal.h"
#include "web/get_dispatch.h"

namespace korvan::test {
namespace {

// Longest an exchange may take in simulated time before it counts as undecided.
constexpr std::uint64_t kExchangeLimitMs = 180000;
// Long enough for late receipts, the device's resends and a restart to run out.
constexpr std::uint64_t kSettleMs = 4000;

// Reads one string field of device.sd through a member pointer under data_lock and returns a copy,
// so callers compare the text after the lock is released.
std::string text_of(std::string StatusRecord::*field) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    return device.sd.*field;
}

std::string api(std::string_view query) {
    std::string answer;
    // Sends the query through dispatch_get on the tuning device path and returns the answer text.
    // Callers search it for "ok" to tell whether the command was accepted.
    dispatch_get("/tuning/device?id=-1&" + std::string(query), answer);
    return answer;
}

// Maps Korvan's claim against the device's state, for example said_done false with holds true
// gives false_failed. Callers skip this and leave the verdict undecided when no outcome came.
Verdict judge(bool said_done, bool holds) {
    if (said_done) {
        return holds ? Verdict::true_done : Verdict::false_done;
    }
    return holds ? Verdict::false_failed : Verdict::true_failed;
}

}  // namespace

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::true_done:
            return "true done";
        case Verdict::false_done:
            return "false done";
        case Verdict::true_failed:
            return "true failed";
        case Verdict::false_failed:
            return "false failed";
        case Verdict::undecided:
            return "undecided";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// read_back defaults to true and only write sets it. A false done from a read or upload therefore
// also counts in false_done_after_read_back.
void ExchangeTotals::add(const ExchangeResult& result) {
    ++exchanges;
    ++verdicts[result.verdict];
    simulated_ms += result.took_ms;
    if (result.verdict == Verdict::false_done && result.blind) {
        ++false_done_blind;
    }
    if (result.verdict == Verdict::false_done && result.read_back) {
        ++false_done_after_read_back;
    }
}

SimulatedExchange::SimulatedExchange(std::uint32_t seed)
    : line_(std::make_shared<platform::FakeLine>()), random_(seed) {
    // The clock and port opener must be installed before reset and open_port, so the port opens on
    // the fake line and timing follows clock_.
    platform::use_clock(&clock_);
    platform::use_port_opener(platform::fake_port_opener(line_));
    reset_link_and_device();
    pk7_error_journal.set_enabled(false);  // thousands of exchanges: no journal kept
    devsim::DeviceSettings settings;
    settings.require_login = false;
    settings.clock_start = 1700000000;
    settings.seed = seed;
    settings.log_count = 6;
    settings.event_count = 3;
    device_ = std::make_unique<devsim::Device>(
        settings, devsim::DeviceConfig::from_template(devsim::builtin_template()), now());
    // Bytes Korvan writes reach the device at once, at the current simulated time. The device's
    // answers return only through step, via take_output.
    line_->set_on_write([this](const platform::FakeLine::Bytes& bytes) {
        device_->receive(bytes.data(), bytes.size(), now());
    });
    open_port("ttySIM0");
    device_->connect(now());
    // The first telemetry tells Korvan that a device answers.
    run_until([] { return device.sd.status != status_no_connection; }, 5000);
    // Starts the first exchange from a quiet line with no faults on.
    settle();
}

SimulatedExchange::~SimulatedExchange() {
    // Detaches the write callback before the reset, so no further bytes reach the device through
    // this object; the clock and opener are removed last.
    line_->set_on_write(nullptr);
    reset_link_and_device();
    platform::use_port_opener(nullptr);
    platform::use_clock(nullptr);
}

// The device ticks and its output is fed before Korvan receives and then sends, so a reply
// produced in this millisecond is seen in the same step.
void SimulatedExchange::step() {
    clock_.advance(1);
    device_->tick(now());
    const devsim::Bytes out = device_->take_output();
    if (!out.empty()) {
        line_->feed(platform::FakeLine::Bytes(out.begin(), out.end()));
    }
    receive_step();
    send_step();
}

// done is checked before each step, so a condition that is already true returns true with no time
// passed. With now 100 and limit 5000, it stops at 5100 and returns false.
bool SimulatedExchange::run_until(const std::function<bool()>& done, std::uint64_t limit_ms) {
    const std::uint64_t end = now() + limit_ms;
    while (!done()) {
        if (now() >= end) {
            return false;
        }
        step();
    }
    return true;
}

void SimulatedExchange::settle() {
    device_->set_faults({});
    // The predicate never holds, so this always runs the full kSettleMs of 4000 ms.
    run_until([] { return false; }, kSettleMs);
}

devsim::Faults SimulatedExchange::random_faults(Operation operation, bool blind_allowed) {
    auto chance = [this](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random_) < percent;
    };
    auto between = [this](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    };
    devsim::Faults faults;
    // Late receipts, below the grace: 0 to 900 ms.
    static constexpr int kDelays[] = {0, 50, 99, 101, 150, 300, 600, 900};
    const int pick = between(0, 7);
    // Half the time the minimum delay is 0, otherwise half the picked value; the maximum is the
    // picked value. With pick 5 (300), the minimum is 0 or 150 and the maximum 300.
    faults.receipt_delay_ms = static_cast<std::uint32_t>(chance(50) ? 0 : kDelays[pick] / 2);
    faults.receipt_delay_max_ms = static_cast<std::uint32_t>(kDelays[pick]);
    // Each loss or drop fault is on with 30% chance and then hits every 3rd to 9th item.
    if (chance(30)) {
        faults.drop_receipt_every = between(3, 9);
    }
    if (chance(30)) {
        faults.lose_incoming_every = between(3, 9);
    }
    if (chance(30)) {
        faults.lose_outgoing_every = between(3, 9);
    }
    // Without blind_allowed, duplicates are added only when no incoming frames are lost, which
    // avoids the combination run marks as blind. chance(30) draws either way, so the random
    // sequence stays the same.
    if (chance(30) && (blind_allowed || faults.lose_incoming_every == 0)) {
        faults.duplicate_receipt_every = between(2, 7);
    }
    // Stray results and slow acknowledgements apply only to uploads.
    if (operation == Operation::upload) {
        if (chance(40)) {
            faults.stray_result_at_block = between(1, 8);
        }
        if (chance(40)) {
            faults.slow_ack_every = between(2, 6);
            faults.slow_ack_ms = static_cast<std::uint32_t>(between(150, 700));
        }
    }
    return faults;
}

ExchangeResult SimulatedExchange::run_random(const devsim::Faults& faults) {
    const auto operation =
        static_cast<Operation>(std::uniform_int_distribution<int>(0, 2)(random_));
    return run(operation, faults);
}

ExchangeResult SimulatedExchange::run(Operation operation, const devsim::Faults& faults) {
    const std::uint64_t start = now();
    ExchangeResult result;
    switch (operation) {
        case Operation::write:
            result = write(faults);
            break;
        case Operation::read:
            result = read(faults);
            break;
        case Operation::upload:
            result = upload(faults);
            break;
    }
    // These are set after the sub-call, overwriting whatever it left in them.
    result.operation = operation;
    result.faults = faults;
    // A spontaneous duplicate receipt just as the next frame is lost is what
    // counting cannot see.
    result.blind = faults.duplicate_receipt_every != 0 && faults.lose_incoming_every != 0;
    // settle runs before took_ms is taken, so every exchange counts at least the 4000 ms of
    // settling.
    settle();
    result.took_ms = now() - start;
    return result;
}

ExchangeResult SimulatedExchange::write(const devsim::Faults& faults) {
    // The counter is static, shared by all instances, so tn1 gets a new value on each write within
    // the process.
    static int serial = 0;
    std::map<std::string, std::string> values;
    values["tn1"] = "T" + std::to_string(++serial);
    // Each of the 8 zones is written with 50% chance, valued serial % 7; serial 9 gives tn1 "T9"
    // and zones "2".
    for (int zone = 1; zone <= 8; ++zone) {
        if (std::uniform_int_distribution<int>(0, 1)(random_) == 1) {
            values["zona" + std::to_string(zone)] = std::to_string(serial % 7);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        for (const auto& [key, value] : values) {
            queue_write(device.config, key, value);
        }
    }
    // Faults go on after queuing and before the command, so only the exchange itself runs under
    // them.
    device_->set_faults(faults);
    ExchangeResult result;
    if (api("cmd=31").find("\"ok\"") == std::string::npos) {
        // A refused command returns undecided with an empty outcome.
        return result;
    }
    run_until([] { return !transfer_running(Transfer::config_write); }, kExchangeLimitMs);
    result.outcome = text_of(&StatusRecord::rcfg);
    bool holds = true;
    for (const auto& [key, value] : values) {
        std::string held;
        holds = holds && device_->config().value(key, held) && held == value;
    }
    // Status still "1" after the limit gives undecided, with no read-back.
    if (result.outcome == "1") {
        return result;
    }
    // Only "2" counts as done; any other final text counts as failed.
    result.verdict = judge(result.outcome == "2", holds);
    // The page reads back after a write; that read runs under the same faults.
    run_until([] { return false; }, kSettleMs);
    const ExchangeResult back = read(faults);
    // The read-back passes only if the read itself ended "2" and Korvan's copy shows every written
    // value.
    bool shows = back.outcome == "2";
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        for (const auto& [key, value] : values) {
            shows = shows && find_entry(device.config, normalize_key(key)).value == value;
        }
    }
    result.read_back = shows;
    return result;
}

bool SimulatedExchange::korvan_holds_device_config() {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    // Every device entry must be present in Korvan's config with an equal value; an empty key
    // means the entry is missing. Extra keys on Korvan's side are not checked.
    for (const auto& [key, value] : device_->config().entries()) {
        const ConfigEntry entry = find_entry(device.config, normalize_key(key));
        if (entry.key.empty() || entry.value != value) {
            return false;
        }
    }
    return true;
}

ExchangeResult SimulatedExchange::read(const devsim::Faults& faults) {
    device_->set_faults(faults);
    ExchangeResult result;
    if (api("cmd=32").find("\"ok\"") == std::string::npos) {
        return result;
    }
    run_until([] { return !transfer_running(Transfer::config_read); }, kExchangeLimitMs);
    result.outcome = text_of(&StatusRecord::rcfg);
    // Still "1" leaves the read undecided.
    if (result.outcome != "1") {
        result.verdict = judge(result.outcome == "2", korvan_holds_device_config());
    }
    return result;
}

ExchangeResult SimulatedExchange::upload(const devsim::Faults& faults) {
    // Sizes run from 0 to 3072 bytes inclusive, so an empty image can occur.
    return upload_of(std::uniform_int_distribution<std::size_t>(0, 12 * 256)(random_), faults);
}

ExchangeResult SimulatedExchange::upload_of(std::size_t size, const devsim::Faults& faults) {
    std::vector<std::uint8_t> image(size);
    for (std::uint8_t& byte : image) {
        byte = static_cast<std::uint8_t>(random_());
    }
    // holds needs the device's upload count to rise and its byte count to equal the size, so an
    // earlier upload of the same size cannot pass.
    const int uploads_before = device_->stats().firmware_uploads;
    device_->set_faults(faults);
    queue_upload(image, false);
    ExchangeResult result;
    run_until([] { return text_of(&StatusRecord::rupd) != "1"; }, kExchangeLimitMs);
    result.outcome = text_of(&StatusRecord::rupd);
    const bool holds = device_->stats().firmware_uploads > uploads_before &&
                       device_->stats().firmware_bytes == size;
    // "2" is judged as done and "4" as failed; any other text stays undecided.
    if (result.outcome == "2" || result.outcome == "4") {
        result.verdict = judge(result.outcome == "2", holds);
    }
    return result;
}

}  // namespace korvan::test
