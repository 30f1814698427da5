// What the stand-in device keeps in its journals and how it hands them over:
// log lines (sent as "G" packets) and event records (sent as a kind-1 binary
// transfer). Pure value types and packet builders; the simulator's lock guards
// the device that owns them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devsim/frame.h"

namespace korvan::devsim {

struct LogRecord {
    std::uint32_t time = 0;  // seconds since 1970, UTC
    std::string type;        // "ER", "MS" or "WN"
    std::string text;
};

// "time in hexadecimal::type::text", as the device stores a log line.
std::string log_line(const LogRecord& record);

// Payloads of the "G" packets that carry `records`: a flag byte (1 on the last
// packet), then each line followed by a zero byte, at most `per_packet` lines a
// packet. No records give no packets.
std::vector<Bytes> log_payloads(const std::vector<LogRecord>& records, std::size_t per_packet);

struct EventRecord {
    std::uint32_t time = 0;
    std::uint32_t event_id = 0;
    std::uint16_t event = 0;
    std::uint8_t g = 0;
    std::uint8_t z = 0;
    std::uint8_t u = 0;
    std::uint8_t ex = 0;
    std::uint8_t status = 0;  // bit 0: a new event (else a restoral)
};

constexpr std::size_t kEventSize = 15;

// The 15 little-endian bytes of one record.
void append_event(const EventRecord& record, Bytes& out);

// Payloads of the "B" packets of a kind-1 transfer: the data (a two-byte
// little-endian count, then the records) cut into blocks of at most
// `block_data` bytes, the first with header 0x81 and number 0, the later ones
// 0x01 and numbers 1, 2, ...; then the empty block that ends the transfer.
std::vector<Bytes> event_payloads(const std::vector<EventRecord>& records, std::size_t block_data);

// A plausible history for a fresh device, ending at `now`.
std::vector<LogRecord> sample_logs(std::uint32_t now, int count);
std::vector<EventRecord> sample_events(std::uint32_t now, int count);

}  // namespace korvan::devsim
