// The page chooses the device's port by name (com=). Only a port that
// discovery would offer may be opened: a serial port of a supported USB device,
// or one the user named with --port or KORVAN_PORTS. Any other path (a plain
// file, another device node) is never opened. Server thread; no lock.
#pragma once

#include <string_view>

namespace korvan {

// Whether `name` is one of the ports discovery considers, by its listed name
// or by the path it is opened with; whether it can be opened now is not tested.
bool is_offered_port(std::string_view name);

}  // namespace korvan
