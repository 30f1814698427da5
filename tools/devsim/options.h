// Command line of korvan-devsim: the device's settings and the faults it starts
// with. Parsed on the main thread before the simulator starts.
#pragma once

#include <string>

#include "devsim/simulator.h"

namespace korvan::devsim {

struct CommandLine {
    bool help = false;
    SimOptions sim;
    std::string template_path;         // empty: devs/<TYPE>.ini (see load_template)
    std::string workdir;               // where devs/ and data/ are; empty: as korvan finds them
    std::uint32_t unplug_after_s = 0;  // 0: stays plugged in
};

// False with `error` set (for standard error) on an unknown option or a bad value.
bool parse_command_line(int argc, const char* const* argv, CommandLine& line, std::string& error);

// The help of the program as built for Windows (`windows`) or for Linux.
std::string usage_text(bool windows);

}  // namespace korvan::devsim
