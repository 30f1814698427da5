// korvan-devsim: the stand-in device as a program of its own. Prints the port
// path, serves it until SIGINT or SIGTERM (or until it is told to unplug).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/data_folder.h"
#include "core/files.h"
#include "core/utf8_path.h"
#include "devsim/options.h"
#include "devsim/simulator.h"
#include "devsim/workdir_files.h"
#include "platform/command_line.h"
#include "platform/executable_path.h"

namespace {

// Written only by the signal handler and polled by the main loop. A volatile sig_atomic_t is the
// type a handler may store to.
volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) {
    stop_requested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvan::devsim;
    korvan::platform::use_utf8_console();
    const korvan::platform::Utf8Arguments arguments(argc, argv);
    CommandLine line;
    std::string error;
    // Bad options and unreadable inputs end with exit status 2; failing to open a port ends with
    // 1.
    if (!parse_command_line(arguments.argc(), arguments.argv(), line, error)) {
        std::fprintf(stderr, "korvan-devsim: %s\n", error.c_str());
        return 2;
    }
    if (line.help) {
#ifdef _WIN32
        constexpr bool windows = true;
#else
        constexpr bool windows = false;
#endif
        std::fputs(usage_text(windows).c_str(), stdout);
        return 0;
    }
    // Found the way korvan finds them, so an installed copy works from anywhere.
    std::error_code cwd_error;
    // The non-throwing current_path overload reports failure through cwd_error instead of
    // throwing. An explicit --workdir is passed first, so choose_data_folder can prefer it.
    line.workdir = korvan::choose_data_folder(
                       line.workdir, korvan::utf8_of_path(std::filesystem::current_path(cwd_error)),
                       korvan::platform::executable_path())
                       .path;
    // A template named on the command line takes the place of the one the workdir would supply.
    if (!line.template_path.empty()) {
        if (!korvan::read_whole_file(line.template_path, line.sim.template_text)) {
            std::fprintf(stderr, "korvan-devsim: cannot read template %s\n",
                         line.template_path.c_str());
            return 2;
        }
    } else if (!load_template(line.workdir, line.sim, error)) {
        std::fprintf(stderr, "korvan-devsim: %s\n", error.c_str());
        return 2;
    }
    // Without its table the device still runs; only the login cannot succeed.
    if (!load_cipher_table(line.workdir, line.sim, error)) {
        std::fprintf(stderr, "korvan-devsim: %s; every login will be refused\n", error.c_str());
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    Simulator simulator(line.sim);
    if (!simulator.start()) {
        std::fprintf(stderr, "korvan-devsim: no pseudo-terminal available\n");
        return 1;
    }
    // The port path goes out as one line and is flushed at once, so a parent process reading the
    // pipe can open the port without waiting for exit.
    std::printf("%s\n", simulator.slave_path().c_str());
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    // The loop checks every 50 ms. It ends on a signal or when the simulator itself stops running,
    // for example after an unplug fault.
    while (stop_requested == 0 && simulator.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The unplug fires once: zeroing the setting keeps the check from firing again on later
        // passes.
        if (line.unplug_after_s != 0 && std::chrono::steady_clock::now() - started >=
                                            std::chrono::seconds(line.unplug_after_s)) {
            simulator.unplug();
            line.unplug_after_s = 0;
        }
    }
    simulator.stop();
    return 0;
}
