/*
 * POSIX arguments are kept as given; the console needs no setup.
 */
#include "platform/command_line.h"

namespace korvan::platform {

Utf8Arguments::Utf8Arguments(int argc, const char* const* argv) : texts_(argv, argv + argc) {
    point_at_texts();
}

void use_utf8_console() {}

}  // namespace korvan::platform
