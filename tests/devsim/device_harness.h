// A Device on a made-up clock, fed and read as wire bytes, for byte-level tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/cipher.h"
#include "devsim/device.h"
#include "devsim/simulator.h"

namespace korvan::devsim::test {

// Rows that are permutations of 0..15, so encryption can be undone.
SubstitutionTable test_table();

// No telemetry, no login needed, a fixed clock and small journals.
DeviceSettings quiet_settings();

// 18-byte login payload (0x82 0x00 + sealed challenge) for `password`.
std::string login_payload(std::string_view password, const SubstitutionTable& table = test_table());

std::string frame(char type, std::string_view payload);

struct Harness {
    explicit Harness(const DeviceSettings& settings = quiet_settings(),
                     const std::string& template_text = builtin_template());

    // Feeds wire bytes, runs one tick, returns what the device wrote.
    std::string send(std::string_view wire);
    std::string send_frame(char type, std::string_view payload) {
        return send(frame(type, payload));
    }
    std::string ack() { return send("~0005A\x7f"); }
    // Moves the clock, runs one tick, returns what the device wrote.
    std::string advance(std::uint64_t ms);
    // Acknowledges every packet until the device has nothing more to send;
    // returns the packets' contents (length field, type, payload), receipts left out.
    std::vector<std::string> drain(std::string first_output);

    Device device;
    std::uint64_t now = 1000;
};

std::vector<std::string> packets_of(const std::string& wire);

}  // namespace korvan::devsim::test
