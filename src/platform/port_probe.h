// Whether a serial port is free for us: the "can this port be opened
// exclusively right now" test of port discovery, and the search for another
// process that holds a port open. Neither touches the link's own port. Called
// from whichever thread runs discovery or opens a port; no lock.
#pragma once

#include <string>

namespace korvan::platform {

// Another process that holds a port open.
struct PortHolder {
    bool found = false;
    std::string program;  // its name as the system shows it
    long long id = 0;     // its process id
};

// The first other process found holding the device at `path` open. Only
// processes whose open files the system lets us see are found (a normal user
// does not see root's); a holder that keeps the port exclusive is also caught
// by can_open_exclusively.
PortHolder find_port_holder(const std::string& path);

// True when `path` opens for reading and writing and nobody holds it: neither
// another program that made the terminal exclusive, nor one that merely has it
// open (found by find_port_holder), nor anyone (this program's own link
// included) holding its advisory lock. Closed again before returning.
bool can_open_exclusively(const std::string& path);

// "port /dev/ttyACM0 is busy, held by ModemManager (pid 812)", or without the
// holder when it is not known.
std::string port_busy_text(const std::string& path, const PortHolder& holder);

}  // namespace korvan::platform
