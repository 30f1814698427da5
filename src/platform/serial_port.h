// Serial ports as the link sees them: a small interface over one open port and
// the seam that opens one. The real implementation is a termios tty on Linux
// and a COM port (or the stand-in device's named pipe) on Windows; tests
// install an opener that hands out in-memory fake ports (fake_port.h).
//
// A SerialPort is used by one thread at a time: the link code calls it only
// under its own port lock. The opener is installed before the link thread
// starts and is not switched while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvan::platform {

// Result of one read or write. `gone` is the distinct error of a device that
// has vanished (unplugged USB, hung-up terminal); `failed` is any other error.
enum class PortIo { ok, gone, failed };

// Result of opening a port: `busy` when another program holds it (open, locked
// or exclusive),
// `open_failed` when the device cannot be opened for another reason,
// `setup_failed` when it opened but its line mode cannot be set.
enum class PortOpen { ok, busy, open_failed, setup_failed };

// Largest count one read delivers.
constexpr std::size_t kMaxPortRead = 1024;

class SerialPort {
  public:
    virtual ~SerialPort() = default;
    // Never blocks: delivers what the driver holds now (at most `capacity`
    // bytes, possibly none).
    virtual PortIo read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) = 0;
    // Writes the whole buffer within about 100 ms; a write that cannot finish in
    // that time is `failed` (the bytes already out stay out).
    virtual PortIo write(const std::uint8_t* bytes, std::size_t length) = 0;
};

using PortOpener =
    std::function<std::unique_ptr<SerialPort>(const std::string& path, PortOpen& result)>;

// The path a port name is opened with. Linux: a name without a folder is
// looked up in /dev ("ttyACM0" -> "/dev/ttyACM0"), a path is kept. Windows:
// "\\.\" and the name, all upper case ("com10" -> "\\.\COM10", so ports
// above COM9 open too); a name that already starts with "\\" is kept.
std::string serial_port_path(const std::string& name);

// Opens `path` through the installed opener (the real tty one by default).
// Returns nullptr with `result` set on failure.
std::unique_ptr<SerialPort> open_serial_port(const std::string& path, PortOpen& result);

// Installs the opener used by open_serial_port; an empty one restores the tty.
void use_port_opener(PortOpener opener);

// The system's implementation. Linux: termios, raw mode, O_NOCTTY, exclusive
// (TIOCEXCL and an flock). Windows: CreateFileA without sharing and the
// COMMTIMEOUTS of a polled port. Both: non-blocking reads, writes bounded to
// about 100 ms.
std::unique_ptr<SerialPort> open_tty_port(const std::string& path, PortOpen& result);

}  // namespace korvan::platform
