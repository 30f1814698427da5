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

#include "platform/serial_port.h"

namespace korvan {

extern std::mutex port_lock;

// Target of each read and the count it delivered (link thread only).
extern std::uint8_t rx_buffer[platform::kMaxPortRead];
extern std::size_t rx_count;

// The device path for a port name, as the platform forms it
// (platform::serial_port_path).
std::string port_path(const std::string& name);

// Opens `name` exclusively, closing a port that is still open first. On
// failure "Error Open COM" or "Error SetCommTimeouts" goes to the device error
// journal and no port is left open. On success the silence watch starts afresh
// and the restart command is due at the next send step.
bool open_port(const std::string& name);
void close_port();
bool port_closed();

// Writes the whole frame; false with no port open or when the write failed or
// did not finish in time.
bool write_bytes(std::span<const std::uint8_t> bytes);

// Reads what the port holds into rx_buffer / rx_count. A port whose device has
// gone is closed, the device state reset and the link status set to 1.
bool read_bytes();

}  // namespace korvan
