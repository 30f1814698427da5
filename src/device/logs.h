// The device's log: "G" packets of records ("time::type::text", the time in
// hexadecimal seconds since 1970) stored in the device state, and served to
// the web application page by page as JSON or all at once as a text file.
//
// The packet handler runs on the link thread, the reports on the server
// thread; each holds data_lock for its whole work, so a report never sees half
// a packet. Records that do not parse are reported to the device error journal
// (its own lock, taken while data_lock is held).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvan {

struct DeviceState;

// One "G" packet: bytes 0-4 the header, byte 5 the last-packet flag (1), then
// records each ended by a zero byte.
void handle_log_packet(DeviceState& state, std::span<const std::uint8_t> packet);

// Replaces `out` with {"result":{"number":"n","log":[...]}} for the records
// from `first` on, at most `count` of them (0: all the rest).
void logs_report(const DeviceState& state, std::string& out, std::int32_t first,
                 std::int32_t count);

// Replaces `out` with the heading line and one line per record.
void logs_file_text(const DeviceState& state, std::string& out);

}  // namespace korvan
