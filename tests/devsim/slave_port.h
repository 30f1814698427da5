// The host's side of the stand-in device's line in tests: opens the slave
// path like a serial port, writes frames, and reads the device's packets while
// acknowledging each of them, as the host's link would.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::devsim::test {

class SlavePort {
  public:
    ~SlavePort() { close(); }
    bool open(const std::string& path);
    void close();
    bool write(std::string_view bytes);

    // Reads for up to `timeout`: every packet content (length field on) is
    // collected, and every packet of the device that is not a receipt is
    // answered with an OK receipt. Stops as soon as `done` holds.
    std::vector<std::string> read_packets(
        const std::function<bool(const std::vector<std::string>&)>& done,
        std::chrono::milliseconds timeout);

    // True when the line reports that the other side went away.
    bool wait_closed(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
};

// Waits up to `timeout` for `condition`, looking every 10 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace korvan::devsim::test
