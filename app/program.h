// Start and stop of the whole program, the one place that knows every
// subsystem: single-instance guard, working folder and product data, the two
// worker threads (link first, then server), the main thread's loop (the debug
// window or the windowless loop), and the stop in the reverse order.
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

// Runs on the main thread once both workers have started and returns once
// stop_flag is set. Empty, or returning before stop_flag (a window that could
// not be shown): the windowless loop, which only watches stop_flag and drains
// the error journals.
using MainLoop = std::function<void()>;

// Runs the program until stop_flag is set; returns the process exit status.
int run_program(const RunOptions& options, const StartHook& before_start = {},
                const MainLoop& main_loop = {});

}  // namespace korvan
