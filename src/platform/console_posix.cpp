/*
 * POSIX streams are the terminal's, so both calls do nothing.
 */
#include "platform/console.h"

namespace korvan::platform {

void attach_parent_console() {}

void show_start_message(std::string_view /*text*/) {}

}  // namespace korvan::platform
