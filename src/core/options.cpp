/*
 * Turns the command line into RunOptions and produces the help text. parse_run_options walks argv
 * once, matching each argument by name and filling the caller's options object. It stops at the
 * first bad argument with a message in `error`, and options already read stay set. usage_text
 * assembles one text from fixed pieces, choosing variants by the target system and by whether the
 * build has the debug window.
 */
#include "core/options.h"

#include <string_view>

#include "core/text.h"

namespace korvan {
namespace {

bool parse_seconds(std::string_view text, int& value) {
    // At most nine digits keeps the value below INT_MAX, so atoi_like never clamps here. Signs,
    // spaces and other characters are refused by the loop below.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    value = atoi_like(text);
    // Zero is rejected: "0" and "000" fail, while "007" gives 7.
    return value > 0;
}

}  // namespace

bool parse_run_options(int argc, const char* const* argv, RunOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Options that take a value accept "--name VALUE" and "--name=VALUE".
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        // Only arguments starting with "--" are split, at their first '='. So "--workdir=a=b"
        // names "--workdir" with the value "a=b", while "-h=1" stays whole and is unknown.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != arg.npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // A value after '=' is used as it is. Otherwise the next argument is consumed whatever it
        // looks like and `i` skips past it, so "--workdir --demo" sets the folder to "--demo".
        const auto take_value = [&]() -> bool {
            if (has_value) {
                return true;
            }
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Flag options ignore a value given after '=', so "--demo=0" still sets demo.
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--no-browser") {
            options.no_browser = true;
        } else if (name == "--journal") {
            options.journal = true;
        } else if (name == "--demo") {
            options.demo = true;
        } else if (name == "--idle-timeout") {
            if (!take_value()) {
                return false;
            }
            if (!parse_seconds(value, options.idle_timeout)) {
                error = "--idle-timeout needs a whole number of seconds above 0, not '" +
                        std::string(value) + "'";
                return false;
            }
        } else if (name == "--workdir") {
            if (!take_value()) {
                return false;
            }
            // A later --workdir replaces an earlier one; --port below accumulates instead.
            options.workdir = value;
        } else if (name == "--port") {
            if (!take_value()) {
                return false;
            }
            options.ports.emplace_back(value);
        } else {
            // Anything unmatched, a stray positional word included, ends parsing with the whole
            // argument quoted.
            error = "unknown option '" + std::string(arg) + "' (see --help)";
            return false;
        }
    }
    return true;
}

std::string usage_text(const UsageFor& build) {
    std::string text = R"(Usage: korvan [OPTIONS]

Korvan is the desktop core of the device configurator: it serves the web
application from js/ and its JSON API on http://localhost:8080 (or the first
free port up to 8099), opens the browser on it and talks to the device over
)";
    // Pieces are appended in reading order, so each one must supply its own trailing space or
    // newline where the next begins.
    text += build.windows ? "its USB serial (COM) port." : "its USB serial port.";
    text += " It ends by itself when the page stops polling it.\n";
    // Only a Windows build with the window mentions the tray. A Windows console build gets the
    // console-closing line, and other builds get neither.
    if (build.windows && build.with_window) {
        text +=
            "Its tray icon's menu shows the debug window (\"Отладка\") and ends it\n"
            "(\"Выход\").\n";
    } else if (build.windows) {
        text += "Closing its console window, or Ctrl+C in it, ends it at once.\n";
    }
    text += "\nOptions:\n";
    // There are three variants of the --headless line. The build without the window is tested
    // first, so its "ignored" wording wins on either system.
    if (!build.with_window) {
        text += "  --headless            accepted and ignored: this build has no debug window\n";
    } else if (build.windows) {
        text += "  --headless            run without the debug window and tray icon\n";
    } else {
        text += R"(  --headless            run without the debug window and tray icon; so it also
                        runs with no display
)";
    }
    text += R"(  --no-browser          do not open the browser (nor, when a copy already runs,
                        on that copy's page); the address is printed on
                        standard output either way, and a second line says so
                        when no browser could be opened
  --idle-timeout SECS   end when no request from the page arrives for SECS
                        seconds (default 15); a firmware upload or
                        configuration transfer in progress keeps it up to
                        10 minutes
  --workdir DIR         look for js/, devs/ and data/ in DIR (see Files)
)";
    if (build.windows) {
        text += R"(  --port NAME           also list the serial port NAME (repeatable), such as
                        COM7 or the \\.\pipe\... line korvan-devsim.exe prints;
                        the environment variable KORVAN_PORTS adds a
                        comma-separated list
)";
    } else {
        text += R"(  --port PATH           also list the serial port PATH (repeatable); the
                        environment variable KORVAN_PORTS adds a
                        comma-separated list
)";
    }
    text += R"(  --demo                start the built-in stand-in device and list its port
  --journal             echo the error journals to standard error
  -h, --help            show this text and exit

Environment:
  KORVAN_PORTS          comma-separated serial ports to list besides the USB
                        devices
)";
    // KORVAN_DRIVES_ROOT is listed only for non-Windows builds.
    if (!build.windows) {
        text +=
            R"(  KORVAN_DRIVES_ROOT    a folder with mounts, sys/ and by-label/ that replaces
                        the system's removable-drive listing (for trying drive
                        writes)
)";
    }
    text += R"(
Files:
  js/, devs/ and data/ (the web application, device templates and product data)
  are read from one folder: the one given with --workdir; else the current
  folder when it holds js/; else )";
    // Completes the last Files sentence, which the raw string above leaves unfinished.
    text += build.windows ? R"(the folder of korvan.exe, where the archive
  puts them.
)"
                          : R"(the data installed beside the program,
  ../share/korvan relative to the folder of the korvan executable
  (/usr/share/korvan for /usr/bin/korvan).
)";
    text += R"(
A second start opens the browser on the page of the copy that runs, then ends.

Exit status: 0 after a normal stop, 1 when another copy is already running,
2 for a bad option or working directory, 3 when the web server could not start.
)";
    return text;
}

}  // namespace korvan
