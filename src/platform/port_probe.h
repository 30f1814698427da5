// Whether a serial port is free for us: the "can this port be opened
// exclusively right now" test of port discovery, and the search for other
// processes that hold ports open. Neither touches the link's own port. Called
// from whichever thread runs discovery or opens a port; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvan::platform {

// Another process that holds a port open.
struct PortHolder {
    bool found = false;
    std::string program;  // its name as the system shows it
    long long id = 0;     // its process id
};

// What tells a port's device apart among open files: the device number, and
// for a pseudo-terminal also the terminal folder's instance (the file system
// it lives on), since each container numbers its own terminals from 0.
struct DeviceIdentity {
    std::uint64_t device = 0;    // st_rdev
    std::uint64_t instance = 0;  // st_dev
    bool pseudo_terminal = false;
};

// Whether an open file (`device` and `instance` of its stat) is the port.
bool is_same_device(const DeviceIdentity& port, const DeviceIdentity& open_file);

// For each of `paths`, the first other process found holding that device
// open, in one pass over every process's open files (the cost grows with the
// open files of the whole system, so callers gather their ports first). A
// device is matched by its device number; a pseudo-terminal also by the
// instance of the terminal folder it lives in, so a container's terminal with
// the same number is not ours. Only processes whose open files the system lets
// us see are found (a normal user does not see root's); a holder that keeps
// the port exclusive is also caught by opens_exclusively. Paths that are no
// character device are never held.
std::vector<PortHolder> find_port_holders(const std::vector<std::string>& paths);
PortHolder find_port_holder(const std::string& path);

// True when `path` opens for reading and writing and nobody has made it
// exclusive or holds its advisory lock (this program's own link included).
// Closed again before returning. Another program that merely has the port
// open is not seen here: find_port_holders finds it.
bool opens_exclusively(const std::string& path);

// opens_exclusively and no holder found: the whole test for one port.
bool can_open_exclusively(const std::string& path);

// "port /dev/ttyACM0 is busy, held by ModemManager (pid 812)", or without the
// holder when it is not known.
std::string port_busy_text(const std::string& path, const PortHolder& holder);

}  // namespace korvan::platform
