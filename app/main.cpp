// korvan: the desktop core of the device configurator.
#include <cstdio>
#include <string>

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
    return korvan::run_program(options);
}
