#include "ui/typed_command.h"

#include "link/packet_queue.h"

namespace korvan {

TypedCommand frame_typed_command(std::string_view text, Bytes& frame) {
    if (text.empty()) {
        return TypedCommand::empty;
    }
    return build_command_frame(as_bytes(text), frame) ? TypedCommand::queued
                                                      : TypedCommand::too_long;
}

TypedCommand send_typed_command(std::string_view text) {
    Bytes frame;
    const TypedCommand result = frame_typed_command(text, frame);
    if (result == TypedCommand::queued) {
        command_queue.push(frame);
    }
    return result;
}

}  // namespace korvan
