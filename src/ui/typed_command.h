// A command typed by hand in the debug window, framed for the device and put
// on command_queue like any command of the core.
#pragma once

#include <string>
#include <string_view>

#include "link/frames.h"

namespace korvan {

enum class TypedCommand {
    queued,
    empty,     // nothing typed: nothing sent
    too_long,  // more than one frame can carry
    no_port,   // no port open: it would wait for whatever device is opened next
};

// Frames `text` (Windows-1251, the part after "F") as start byte, the length
// plus 5 in four digits, "F", the text escaped like every frame and the end
// byte. `frame` is untouched unless the result is `queued`.
TypedCommand frame_typed_command(std::string_view text, Bytes& frame);

// Frames `text` and pushes it on command_queue while a port is open.
TypedCommand send_typed_command(std::string_view text);

// What the window tells the user when the command was not sent (UTF-8; empty
// for queued and empty).
std::string typed_command_message(TypedCommand result);

}  // namespace korvan
