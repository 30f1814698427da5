// Opening the page address in the user's browser. Programs are started
// directly (never through a shell), so the address cannot be read as a command.
#pragma once

#include <string>

namespace korvan::platform {

struct BrowserLaunch {
    bool launched = false;
    // Name of the failure of the first method ("ERROR_FILE_NOT_FOUND", ...), set
    // whenever the first method failed, even if the second one then worked.
    std::string first_failure;
};

// Tries `xdg-open URL`, then `sensible-browser URL`. A method fails when its
// program cannot be started or ends within a few seconds with a non-zero
// status (no browser to hand the address to); so the call may take that long.
BrowserLaunch launch_browser(const std::string& url);

// Starts `program` with one argument without waiting for it; the child is reaped
// in the background. Returns 0 or the errno of the failed start.
int start_detached(const std::string& program, const std::string& argument);

}  // namespace korvan::platform
