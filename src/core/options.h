// Run options of the korvan program. The program keeps no settings on disk;
// these exist for the platform, for tests and for running without hardware.
#pragma once

#include <string>
#include <vector>

namespace korvan {

struct RunOptions {
    bool help = false;
    bool headless = false;
    bool no_browser = false;
    bool journal = false;  // echo the error journals to standard error
    bool demo = false;
    int idle_timeout = 15;
    std::string workdir;
    std::vector<std::string> ports;  // extra serial ports to list
};

// Parses argv; on failure `error` says what was wrong (for standard error).
bool parse_run_options(int argc, const char* const* argv, RunOptions& options, std::string& error);

// What the help describes: the system the program was built for and whether
// the build has the debug window, so that it promises nothing else.
struct UsageFor {
    bool windows = false;
    bool with_window = false;
};

std::string usage_text(const UsageFor& build);

}  // namespace korvan
