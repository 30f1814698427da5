/*
 * Turns a hand-typed command into a device frame and queues it. Framing is tried before the port
 * is checked, so a command that is too long is reported as such even with no port open, and a
 * refused frame is dropped with its local buffer. typed_command_message turns each refusal into
 * the text the window shows.
 */
#include "ui/typed_command.h"

#include "link/packet_queue.h"
#include "link/serial_link.h"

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
    if (result != TypedCommand::queued) {
        return result;
    }
    if (port_closed()) {
        return TypedCommand::no_port;
    }
    command_queue.push(frame);
    return result;
}

std::string typed_command_message(TypedCommand result) {
    switch (result) {
        case TypedCommand::too_long:
            return "Команда не отправлена: она длиннее 507 байт.";
        case TypedCommand::no_port:
            return "Команда не отправлена: порт прибора не открыт. Выберите порт на странице "
                   "конфигуратора и повторите.";
        case TypedCommand::queued:
        case TypedCommand::empty:
            break;
    }
    return {};
}

}  // namespace korvan
