// korvan: the desktop core of the device configurator.
#include <cstdio>
#include <memory>
#include <string>

#include "app/demo_device.h"
#include "core/app.h"
#include "core/options.h"

int main(int argc, char** argv) {
    korvan::RunOptions options;
    std::string error;
    if (!korvan::parse_run_options(argc, argv, options, error)) {
        std::fprintf(stderr, "korvan: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(korvan::usage_text().c_str(), stdout);
        return 0;
    }
    korvan::StartHook start_demo;
    if (options.demo) {
        start_demo = korvan::start_demo_device;
    }
    return korvan::run_program(options, start_demo);
}
