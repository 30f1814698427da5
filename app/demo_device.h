// The --demo mode: the stand-in device runs inside the program on a
// pseudo-terminal and its port is listed like a plugged-in device, so every
// screen of the web application can be tried without hardware.
#pragma once

#include <string>
#include <vector>

namespace korvan {

// Starts the stand-in device (its default type, configured from that type's
// template in devs/) and adds its port to `ports`. The device runs until the
// process ends.
bool start_demo_device(std::vector<std::string>& ports, std::string& error);

}  // namespace korvan
