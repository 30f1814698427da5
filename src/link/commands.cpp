/*
 * Builds the bytes of the command frames sent to the device from a table of complete templates,
 * keyed by command number and by how many value characters they take. command_frame picks a
 * template, copies it, overwrites its "?" places left to right and escapes the result.
 * password_frame assembles its frame from pieces instead, and journal_view masks a password before
 * a frame is logged. Each call works on its own copy, and nothing here keeps state between calls.
 */
#include "link/commands.h"

#include <algorithm>

namespace korvan {
namespace {

// A command may have several rows differing only in value_length (43, 44, 45), and the lookup
// needs both fields to match.
struct CommandTemplate {
    int command;
    std::size_t value_length;  // characters the "?" places take
    std::string_view frame;    // complete, end byte included
};

// Each template's length field already counts its places.
constexpr CommandTemplate kTemplates[] = {
    {11, 0, {"~0007FSF\x7F", 9}},
    {32, 0, {"~0010FCF-11\x7F", 12}},
    {81, 0, {"~0007FPL\x7F", 9}},
    {82, 0, {"~0007FLS\x7F", 9}},
    {83, 0, {"~0007FDL\x7F", 9}},
    {91, 0, {"~0007FMH\x7F", 9}},
    {21, 0, {"~0007FRE\x7F", 9}},
    {22, 0, {"~0007FFR\x7F", 9}},
    {14, 0, {"~0009FUL-1\x7F", 11}},
    {13, 0, {"~0009FUL-2\x7F", 11}},
    {41, 1, {"~0009FEP-?\x7F", 11}},
    {42, 0, {"~0007FAD\x7F", 9}},
    {43, 0, {"~0007FER\x7F", 9}},
    {43, 1, {"~0008FEF?\x7F", 10}},
    {43, 2, {"~0009FEF??\x7F", 11}},
    {44, 0, {"~0007FER\x7F", 9}},
    {44, 1, {"~0008FEA?\x7F", 10}},
    {44, 2, {"~0009FEA??\x7F", 11}},
    {45, 1, {"~0012FXXPG?-1\x7F", 14}},
    {45,
     2,
     {"~0013FXXPG?"
      "?-1\x7F",
      15}},
    {46, 0, {"~0012FXXPG1-0\x7F", 14}},
    {51, 1, {"~0010FKK?-1\x7F", 12}},
    {52, 1, {"~0010FKK?-0\x7F", 12}},
    {61, 1, {"~0010FSS1-?\x7F", 12}},
    {62, 1, {"~0010FSS2-?\x7F", 12}},
    {63, 1, {"~0009FKT-?\x7F", 11}},
};

// Commands whose templates take no value at all ignore whatever came with
// the query; the others must match their places exactly.
bool takes_value(int command) {
    // True when any row of the command has places, even if another of its rows has none; for 43
    // and 44 this lets the value's length choose among rows with 0, 1 and 2 places.
    return std::any_of(std::begin(kTemplates), std::end(kTemplates),
                       [command](const CommandTemplate& entry) {
                           return entry.command == command && entry.value_length > 0;
                       });
}

}  // namespace

bool command_frame(int command, std::string_view value, Bytes& out) {
    // Command 41 has a single place, so a longer value is cut to its first character: "37" becomes
    // "3".
    if (command == 41 && !value.empty()) {
        value = value.substr(0, 1);
    }
    // For a command without places the value is ignored and the zero-place row is sought; command
    // 43 with "AB" seeks the row with value_length 2.
    const std::size_t wanted = takes_value(command) ? value.size() : 0;
    for (const CommandTemplate& entry : kTemplates) {
        if (entry.command != command || entry.value_length != wanted) {
            continue;
        }
        Bytes frame(entry.frame.begin(), entry.frame.end());
        std::size_t next = 0;
        for (std::uint8_t& byte : frame) {
            // Places are filled in the order they appear, and once a row matched, wanted equals
            // its number of places.
            if (byte == '?' && next < wanted) {
                byte = static_cast<std::uint8_t>(value[next++]);
            }
        }
        // A value may bring a framing byte into the frame.
        out = escaped_frame(frame);
        return true;
    }
    // No row matched: out keeps its previous contents.
    return false;
}

bool password_frame(std::string_view password, Bytes& out) {
    std::string_view head;
    // Only 6 or 64 characters have a head, and the two heads differ only in their length field.
    if (password.size() == 6) {
        head = "~0018FPS-";
    } else if (password.size() == 64) {
        head = "~0076FPS-";
    } else {
        return false;
    }
    Bytes frame(head.begin(), head.end());
    frame.insert(frame.end(), password.begin(), password.end());
    for (const char byte : std::string_view("\r\nec")) {
        frame.push_back(static_cast<std::uint8_t>(byte));
    }
    frame.push_back(kEndByte);
    out = escaped_frame(frame);
    return true;
}

std::span<const std::uint8_t> journal_view(std::span<const std::uint8_t> frame, Bytes& scratch) {
    // "~", four length characters, then "FPS-" and the password up to CR.
    constexpr std::string_view kPasswordCommand = "FPS-";
    constexpr std::size_t kPasswordAt = 5 + kPasswordCommand.size();
    // A frame too short to reach the password, or without "FPS-" right after the four length
    // characters, is returned as it is, and scratch is left alone.
    if (frame.size() <= kPasswordAt ||
        !std::equal(kPasswordCommand.begin(), kPasswordCommand.end(), frame.begin() + 5)) {
        return frame;
    }
    scratch.assign(frame.begin(), frame.end());
    // Masking stops at the first CR or at the end; for "~0018FPS-123456\r\n..." the first nine
    // bytes stay and "******" follows.
    for (std::size_t i = kPasswordAt; i < scratch.size() && scratch[i] != '\r'; ++i) {
        scratch[i] = '*';
    }
    // The span points into scratch, so it is valid only while scratch is alive and unchanged.
    return scratch;
}

}  // namespace korvan
