/*
 * Helpers that drive a devsim Device with wire bytes on a clock the test moves by hand. Harness
 * connects the device at 1000 ms on construction; send feeds bytes and then ticks once at the
 * current time, advance moves the clock and ticks, and both return whatever the device wrote.
 * drain keeps acknowledging until no more non-receipt packets come, and packets_of uses a
 * FrameReader to split wire output back into packet contents.
 */
#include "device_harness.h"

namespace korvan::devsim::test {

SubstitutionTable test_table() {
    SubstitutionTable table{};
    // The multiplier 5 shares no factor with 16, so i to 5*i mod 16 reaches every value once and
    // the offset 3*row+1 only rotates it; row 0, for example, starts 1, 6, 11, 0.
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < 16; ++i) {
            table[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>((5 * i + 3 * row + 1) % 16);
        }
    }
    return table;
}

DeviceSettings quiet_settings() {
    DeviceSettings settings;
    settings.telemetry_period_ms = 0;
    settings.require_login = false;
    // A fixed start makes the +tmt16 values predictable, and the journal sizes give the counts the
    // tests expect, such as TL-6 for six logs.
    settings.clock_start = 1700000000;
    settings.log_count = 6;
    settings.event_count = 3;
    settings.cipher_table = test_table();
    return settings;
}

std::string login_payload(std::string_view password, const SubstitutionTable& table) {
    // Fixed filler and random bytes make the sealed payload the same on every run.
    const std::vector<std::uint8_t> filler{1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> random{9, 8, 7, 6, 5, 4, 3, 2};
    const std::vector<std::uint8_t> sealed =
        seal_container(filler, random, login_key(password), table);
    // The length is given because the second byte is zero and would otherwise end the string.
    std::string payload("\x82\x00", 2);
    payload.append(sealed.begin(), sealed.end());
    return payload;
}

std::string frame(char type, std::string_view payload) {
    const Bytes wire = wire_frame(packet_content(type, to_bytes(payload)));
    return std::string(wire.begin(), wire.end());
}

Harness::Harness(const DeviceSettings& settings, const std::string& template_text)
    : device(settings, DeviceConfig::from_template(template_text), 1000) {
    device.connect(now);
}

std::string Harness::send(std::string_view wire) {
    const Bytes bytes = to_bytes(wire);
    device.receive(bytes.data(), bytes.size(), now);
    // Ticking right after receive lets replies queued by receive come out in the same call.
    device.tick(now);
    const Bytes out = device.take_output();
    return std::string(out.begin(), out.end());
}

std::string Harness::advance(std::uint64_t ms) {
    now += ms;
    device.tick(now);
    const Bytes out = device.take_output();
    return std::string(out.begin(), out.end());
}

std::vector<std::string> packets_of(const std::string& wire) {
    FrameReader reader;
    std::vector<Bytes> packets;
    const Bytes bytes = to_bytes(wire);
    reader.feed(bytes.data(), bytes.size(), packets);
    std::vector<std::string> out;
    for (const Bytes& p : packets) {
        out.emplace_back(p.begin(), p.end());
    }
    return out;
}

std::vector<std::string> Harness::drain(std::string output) {
    std::vector<std::string> contents;
    // The guard caps the rounds at 1000, so a device that never stops sending cannot hang a test.
    for (int guard = 0; guard < 1000; ++guard) {
        bool sent_packet = false;
        for (std::string& p : packets_of(output)) {
            // Byte 4 is the type after the four length digits; receipts (type 'A') are left out
            // and too-short packets are skipped.
            if (p.size() > 4 && p[4] != 'A') {
                contents.push_back(std::move(p));
                sent_packet = true;
            }
        }
        if (!sent_packet) {
            break;
        }
        // Acknowledging the last packet releases the next one, whose output feeds the next round.
        output = ack();
    }
    return contents;
}

}  // namespace korvan::devsim::test
