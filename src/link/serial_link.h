// The one serial port through which the program talks to the device: open,
// close, raw reads and writes, with copies of the bytes posted to the exchange
// journal while the debug window is shown.
//
// Called by the link thread (reads, writes, closes) and by the server thread's
// port queries (open, close, test). port_lock guards the open port and every
// call made on it; it is held for that one call only, never while packets are
// parsed, journal records are posted or data_lock is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace korvan {

extern std::mutex port_lock;

// Target of each read and the count it delivered (link thread only).
extern std::uint8_t rx_buffer[platform::kMaxPortRead];
extern std::size_t rx_count;

// The device path for a port name, as the platform forms it
// (platform::serial_port_path).
std::string port_path(const std::string& name);

// Opens `name` exclusively, closing a port that is still open first; the
// session of the old port ends (port_session.h) either way. A port another
// process holds is not opened (the opener reports it busy). On failure "Error
// Open COM" (followed by the busy port and its holder, when that was the
// reason) or "Error SetCommTimeouts" goes to the device error journal and no
// port is left open. On success the silence watch starts afresh and the
// restart command is due at the next send step.
bool open_port(const std::string& name);
// Closes the port and ends its session; `why` starts the journal line of what
// was dropped.
void close_port(std::string_view why = "port closed");
bool port_closed();

// Writes the whole frame; false with no port open or when the write failed or
// did not finish in time.
bool write_bytes(std::span<const std::uint8_t> bytes);
// The same, but only to the port opened as `generation` (link_state.h): a frame
// taken from a queue just before the port was replaced never reaches the new
// device.
bool write_bytes(std::span<const std::uint8_t> bytes, std::uint64_t generation);

// Reads what the port holds into rx_buffer / rx_count. A port whose device has
// gone is closed, the device state reset and the link status set to 1.
bool read_bytes();

}  // namespace korvan
