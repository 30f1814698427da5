// The "can this serial port be opened exclusively right now" test of port
// discovery. It opens its own short-lived descriptor and never touches the
// link's port. Called from whichever thread runs discovery; no lock.
#pragma once

#include <string>

namespace korvan::platform {

// True when `path` opens for reading and writing and nobody holds it: neither
// another program that made the terminal exclusive, nor anyone (this program's
// own link included) holding its advisory lock. Closed again before returning.
bool can_open_exclusively(const std::string& path);

}  // namespace korvan::platform
