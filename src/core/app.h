// Start and stop of the whole program: single-instance guard, the two worker
// threads (link first, then server) and the main loop that watches stop_flag.
#pragma once

#include "core/options.h"

namespace korvan {

// Runs the program until stop_flag is set; returns the process exit status.
int run_program(const RunOptions& options);

}  // namespace korvan
