// An in-memory serial line for tests. A FakeLine plays the device's side: the
// test queues bytes for the link to read, inspects what the link wrote, and
// makes the port stall, fail or vanish on demand. fake_port_opener() hands out
// ports on one line (install it with use_port_opener).
//
// Every member takes the line's own lock, so a test thread may drive the line
// while the link thread uses the port. `on_write` runs with no lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace korvan::platform {

class FakeLine {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // Bytes the device sends: the next reads deliver them in order.
    void feed(const Bytes& bytes);
    void feed(const std::string& text);

    // Every successful write so far, one entry per write call.
    std::vector<Bytes> writes() const;
    // All written bytes concatenated.
    Bytes written() const;
    void clear_writes();

    // Failure switches.
    void set_open_result(PortOpen result);   // the next opens fail this way
    void set_stalled(bool stalled);          // writes time out (nothing written)
    void fail_next_writes(int count);        // the next `count` writes fail
    void fail_next_read();                   // one read fails with a plain error
    void unplug();                           // reads and writes report `gone`
    void set_read_limit(std::size_t limit);  // at most this many bytes per read

    // Called after each successful write with the bytes written: a scripted
    // device answers from here (it may call feed).
    void set_on_write(std::function<void(const Bytes&)> on_write);

    int opens() const;              // successful opens
    int open_ports() const;         // ports opened and not yet destroyed
    std::string last_path() const;  // path of the last open attempt

    // Used by the fake port.
    bool accept_open(const std::string& path, PortOpen& result);
    PortIo read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got);
    PortIo write(const std::uint8_t* bytes, std::size_t length);
    void port_destroyed();

  private:
    mutable std::mutex lock_;
    std::deque<std::uint8_t> incoming_;
    std::vector<Bytes> writes_;
    PortOpen open_result_ = PortOpen::ok;
    bool stalled_ = false;
    int failing_writes_ = 0;
    bool failing_read_ = false;
    bool gone_ = false;
    std::size_t read_limit_ = kMaxPortRead;
    std::function<void(const Bytes&)> on_write_;
    int opens_ = 0;
    int open_ports_ = 0;
    std::string last_path_;
};

// An opener that opens every path on `line`.
PortOpener fake_port_opener(std::shared_ptr<FakeLine> line);

}  // namespace korvan::platform
