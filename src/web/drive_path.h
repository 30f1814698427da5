// Drive paths as the page sends them: the browser %-encodes a folder or file
// name holding a blank or a non-ASCII letter (UTF-8 bytes, as the drive list
// reported them), so they are decoded before they are compared with the drive
// list or used as a file name. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Every "%XY" with two hex digits becomes the byte 0xXY; anything else,
// a malformed "%" included, is kept as it is. "+" stays "+".
std::string percent_decoded(std::string_view text);

}  // namespace korvan
