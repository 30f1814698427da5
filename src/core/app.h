// Start and stop of the whole program: single-instance guard, the two worker
// threads (link first, then server) and the main loop that watches stop_flag.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/options.h"

namespace korvan {

// Called once the working folder and product data are in place and before the
// worker threads start: may add serial ports to list; false (with `error` set)
// aborts the start.
using StartHook = std::function<bool(std::vector<std::string>& ports, std::string& error)>;

// Runs the program until stop_flag is set; returns the process exit status.
int run_program(const RunOptions& options, const StartHook& before_start = {});

}  // namespace korvan
