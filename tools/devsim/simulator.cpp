/*
 * Runs a Device behind the master side of a pseudo-terminal on a worker thread. start opens the
 * line and launches run, which polls the master and hands what it reads to exchange; while no host
 * holds the line, run waits on wake_. exchange feeds the device, ticks it and writes its output.
 * Other threads read and change the device under lock_. unplug only sets a fault flag, which run
 * notices on its next turn before closing the line itself.
 */
#include "devsim/simulator.h"

#include <chrono>

#include "platform/pty.h"

namespace korvan::devsim {

namespace {

// A stalled host (port open, nothing read) must not hold the thread longer.
constexpr int kWriteTimeoutMs = 200;
// While nobody holds the line open, look again this often.
constexpr auto kNoPeerWait = std::chrono::milliseconds(50);

}  // namespace

std::string builtin_template() {
    return "Stand-in device template ver.2.10\r\n"
           "td-S1010\r\n"
           "vc-3\r\n"
           "!!-\r\n"
           "ks1-1111\r\n"
           "ks2-2222\r\n"
           "zona1-1\r\n"
           "zona2-1\r\n"
           "zona3-1\r\n"
           "zona4-1\r\n"
           "zona5-0\r\n"
           "zona6-0\r\n"
           "zona7-0\r\n"
           "zona8-0\r\n"
           "ph1-+70000000001\r\n"
           "ph2-\r\n"
           "tn1-Office\r\n";
}

namespace {

DeviceSettings with_clock(DeviceSettings settings) {
    // A clock_start of zero means now: the current Unix time in whole seconds.
    if (settings.clock_start == 0) {
        settings.clock_start =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
    }
    return settings;
}

}  // namespace

Simulator::Simulator(const SimOptions& options)
    : options_(options),
      device_(with_clock(options.device),
              DeviceConfig::from_template(options.template_text.empty() ? builtin_template()
                                                                        : options.template_text),
              clock_.now_ms()) {
    device_.set_faults(options.faults);
}

Simulator::~Simulator() {
    stop();
}

bool Simulator::open() {
    if (master_ >= 0) {
        return true;
    }
    platform::PtyPair pty;
    if (!platform::open_pty(pty)) {
        return false;
    }
    master_ = pty.master;
    slave_path_ = pty.slave_path;
    return true;
}

bool Simulator::start() {
    if (running_) {
        return false;
    }
    // After an unplug: plug in again, on a new line.
    if (thread_.joinable()) {
        thread_.join();
    }
    {
        // The unplug flag is cleared before the thread starts; if it were left set, run would
        // leave its loop on the first check.
        std::lock_guard<std::mutex> hold(lock_);
        Faults faults = device_.faults();
        faults.unplug = false;
        device_.set_faults(faults);
    }
    if (!open()) {
        return false;
    }
    // A previous stop() left stop_ set, so it has to be cleared before the new thread reads it.
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Simulator::stop() {
    {
        // stop_ is set under wait_lock_ so that run cannot check it, miss this notify and then
        // sleep through the whole wait.
        std::lock_guard<std::mutex> hold(wait_lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    // The master is closed only after the join, so the thread is no longer reading it.
    if (master_ >= 0) {
        platform::pty_close(master_);
        master_ = -1;
    }
    running_ = false;
}

void Simulator::run() {
    std::uint8_t buffer[1024];
    while (!stop_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (device_.faults().unplug) {
                break;
            }
        }
        std::size_t got = 0;
        // Any other result, possibly with no bytes, goes to exchange, which also ticks the device,
        // so its time moves on while the host is silent.
        const platform::PtyRead result =
            platform::pty_read(master_, buffer, sizeof buffer, options_.poll_ms, got);
        if (result == platform::PtyRead::closed || result == platform::PtyRead::error) {
            // Nobody holds the line open (or it just closed): wait for a host.
            if (peer_) {
                std::lock_guard<std::mutex> hold(lock_);
                device_.disconnect();
                peer_ = false;
            }
            std::unique_lock<std::mutex> hold(wait_lock_);
            // Sleeps up to kNoPeerWait, but returns at once when stop() sets stop_.
            wake_.wait_for(hold, kNoPeerWait, [this] { return stop_.load(); });
            continue;
        }
        exchange(buffer, got);
    }
    // An unplugged line ends here; a stopped one is closed by stop().
    std::lock_guard<std::mutex> hold(lock_);
    // Closing here lets a later start() open a new line; when the loop ended on stop_ instead,
    // master_ is left for stop() to close.
    if (device_.faults().unplug && master_ >= 0) {
        platform::pty_close(master_);
        master_ = -1;
    }
    peer_ = false;
    running_ = false;
}

void Simulator::exchange(const std::uint8_t* bytes, std::size_t length) {
    Bytes out;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const std::uint64_t now = clock_.now_ms();
        // The first exchange after a disconnect reports the connection to the device before
        // passing on any bytes.
        if (!peer_) {
            device_.connect(now);
            peer_ = true;
        }
        device_.receive(bytes, length, now);
        device_.tick(now);
        // The output is taken under the lock but written after the lock is released, so a slow
        // host does not block the accessors.
        out = device_.take_output();
    }
    if (out.empty()) {
        return;
    }
    // Only a closed line counts as a disconnect; on any other result the output is not written
    // again.
    if (platform::pty_write_within(master_, out.data(), out.size(), kWriteTimeoutMs) ==
        platform::PtyWrite::closed) {
        std::lock_guard<std::mutex> hold(lock_);
        device_.disconnect();
        peer_ = false;
    }
}

bool Simulator::config_value(std::string_view key, std::string& value) const {
    std::lock_guard<std::mutex> hold(lock_);
    return device_.config().value(key, value);
}

bool Simulator::logged_in() const {
    std::lock_guard<std::mutex> hold(lock_);
    return device_.logged_in();
}

std::string Simulator::password() const {
    std::lock_guard<std::mutex> hold(lock_);
    return device_.password();
}

DeviceStats Simulator::stats() const {
    std::lock_guard<std::mutex> hold(lock_);
    return device_.stats();
}

void Simulator::set_faults(const Faults& faults) {
    std::lock_guard<std::mutex> hold(lock_);
    device_.set_faults(faults);
}

Faults Simulator::faults() const {
    std::lock_guard<std::mutex> hold(lock_);
    return device_.faults();
}

void Simulator::unplug() {
    // Reads the faults and writes them back with unplug set, keeping the other flags as they were.
    Faults faults = this->faults();
    faults.unplug = true;
    set_faults(faults);
}

}  // namespace korvan::devsim
