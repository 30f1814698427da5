// Command frames sent to the device: the fixed templates, some with one or two
// "?" places that take characters of a query value, the new-password frame and
// the free command. Pure functions: every call fills a fresh copy, so the
// server thread may build frames while the link thread writes others.
#pragma once

#include <string_view>

#include "link/frames.h"

namespace korvan {

// Fixed frames used outside the query table.
constexpr std::string_view frame_read_config{"~0010FCF-11\x7F", 12};
constexpr std::string_view frame_end_config{"~0007FEC\x7F", 9};

// The frame of query command `command` (11, 13, 14, 21, 22, 32, 41 to 46, 51,
// 52, 61 to 63, 81 to 83, 91) with its "?" places filled from `value`, left to
// right, and the frame escaped. Command 41 takes the first character of any
// non-empty value; commands 43 and 44 choose their template by the value's
// length (0, 1 or 2); the others need exactly as many characters as they have
// places. False (and `out` untouched) for a command without a template or a
// value that does not fit.
bool command_frame(int command, std::string_view value, Bytes& out);

// The new password (command 23): "~0018FPS-" or "~0076FPS-", the 6 or 64
// characters, CR LF, "ec", 0x7F, escaped. False for any other length.
bool password_frame(std::string_view password, Bytes& out);

// The bytes of a frame as the journal may show them: a new-password frame with
// its password replaced by '*', any other frame unchanged. `scratch` holds the
// masked copy when one is needed.
std::span<const std::uint8_t> journal_view(std::span<const std::uint8_t> frame, Bytes& scratch);

}  // namespace korvan
