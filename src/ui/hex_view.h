// The record viewer's hex view: the bytes behind a record (record_bytes) as
// offset, hex and text columns, sixteen bytes a line, so a CR byte and a
// device text that reads "<0d>" no longer look alike. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "ui/journal.h"

namespace korvan {

// One line per sixteen bytes, lines separated by "\n" (none after the last):
//   "00000000  7e 30 30 30 37 46 45 43  7f                       ~0007FEC."
// the offset in eight hex digits, two spaces, sixteen hex cells ("xx ", the
// missing ones blank) with one more space after the eighth, one space, then
// one column per byte: printable ASCII as itself, a Cyrillic letter of a
// Windows-1251 text as that letter, a character of a UTF-8 text at its first
// byte with blanks for the rest of its bytes, anything else '.'. UTF-8.
std::string hex_dump(std::string_view bytes, TextEncoding encoding);

// The record's bytes (record_bytes) dumped in its encoding.
std::string hex_dump(const DebugRecord& record);

}  // namespace korvan
