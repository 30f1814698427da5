// korvan: the desktop core of the device configurator.
#include <cstdio>
#include <string>

#include "app/demo_device.h"
#include "app/program.h"
#include "core/options.h"
#include "platform/command_line.h"
#include "platform/console.h"

#ifdef KORVAN_WITH_WINDOW
#include "ui/window/window_app.h"
#endif
#ifdef KORVAN_WITH_WIN32_WINDOW
#include "ui/window_win32/window_app.h"
#endif

int main(int argc, char** argv) {
    // The streams first, so that the console's code page is the attached one's.
    korvan::platform::attach_parent_console();
    korvan::platform::use_utf8_console();
    const korvan::platform::Utf8Arguments arguments(argc, argv);
    korvan::RunOptions options;
    std::string error;
    // Parsing uses the UTF-8 copy of the arguments, not the raw argv. A parse error exits with
    // status 2, the same status run_program returns when the working folder cannot be used.
    if (!korvan::parse_run_options(arguments.argc(), arguments.argv(), options, error)) {
        std::fprintf(stderr, "korvan: %s\n", error.c_str());
        return 2;
    }
    // Usage is printed for the features of this build and the program exits 0 before any lock,
    // folder change or thread.
    if (options.help) {
        korvan::UsageFor build;
#ifdef _WIN32
        build.windows = true;
#endif
#if defined(KORVAN_WITH_WINDOW) || defined(KORVAN_WITH_WIN32_WINDOW)
        build.with_window = true;
#endif
        std::fputs(korvan::usage_text(build).c_str(), stdout);
        return 0;
    }
    // An empty hook makes run_program skip this step, so only --demo adds the demo device.
    korvan::StartHook start_demo;
    if (options.demo) {
        start_demo = korvan::start_demo_device;
    }
    korvan::MainLoop main_loop;
#ifdef KORVAN_WITH_WINDOW
    std::string no_window;
    if (!options.headless) {
        // Only a reachable display gets a window loop. Unreachable prints the reason and none
        // stays silent, and both leave main_loop empty so run_program uses its windowless loop.
        switch (korvan::window::check_display(no_window)) {
            case korvan::window::Display::reachable:
                main_loop = [&argc, argv] { korvan::window::run_window(argc, argv); };
                break;
            case korvan::window::Display::unreachable:
                std::fprintf(stderr, "korvan: %s\n", no_window.c_str());
                break;
            case korvan::window::Display::none:
                break;
        }
    }
#endif
#ifdef KORVAN_WITH_WIN32_WINDOW
    if (!options.headless) {
        // The Win32 window is chosen without a display check whenever the run is not headless.
        main_loop = [] { korvan::win32::run_window(); };
    }
#endif
    return korvan::run_program(options, start_demo, main_loop);
}
