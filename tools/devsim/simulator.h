// The stand-in device on a pseudo-terminal: a Device driven by its own thread,
// reading and writing the master side while the host opens the slave side as
// it would open a USB serial port. Used by korvan-devsim, by Korvan's demo
// mode and by tests.
//
// Threads: one worker thread runs the line; every public call may come from
// any other thread. `lock_` guards the Device (configuration, faults, state);
// it is never held across a read or a write of the line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "devsim/device.h"
#include "platform/clock.h"

namespace korvan::devsim {

struct SimOptions {
    DeviceSettings device;
    std::string template_text;  // a device template; empty: builtin_template()
    Faults faults;
    int poll_ms = 10;  // longest wait for bytes before time moves on
};

// A small configuration of one device, for when no template is at hand.
std::string builtin_template();

class Simulator {
  public:
    explicit Simulator(const SimOptions& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens a new pseudo-terminal; false when the system has none to give.
    bool open();
    // The path the host opens, e.g. /dev/pts/4; empty before open().
    const std::string& slave_path() const { return slave_path_; }
    // Runs the line on a new thread (opening it first if needed). After an
    // unplug it plugs the device in again on a new pseudo-terminal, so
    // slave_path() changes. False while it runs.
    bool start();
    // Ends the thread and closes the line; the slave path disappears. Safe to
    // call more than once.
    void stop();
    // The thread runs and the line has not been unplugged.
    bool running() const { return running_; }
    // Whether a host holds the slave side open, as last seen by the thread.
    bool peer_connected() const { return peer_; }

    // The device's configuration value for `key` (lower-case keys); false when
    // it holds no such key.
    bool config_value(std::string_view key, std::string& value) const;
    bool logged_in() const;
    std::string password() const;
    DeviceStats stats() const;

    void set_faults(const Faults& faults);
    Faults faults() const;
    // Closes the master side as if the cable were pulled; the thread ends.
    void unplug();

  private:
    void run();
    void exchange(const std::uint8_t* bytes, std::size_t length);

    SimOptions options_;
    platform::SteadyClock clock_;
    mutable std::mutex lock_;
    Device device_;
    int master_ = -1;
    std::string slave_path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> peer_{false};
    std::mutex wait_lock_;
    std::condition_variable wake_;
};

}  // namespace korvan::devsim
