// The texts of the device's event codes, for the events report and file. An
// event's key is its qualifier ("E" for a new event, "R" for a restoral) and
// its code in decimal, e.g. "E130". Pure lookups over a fixed table; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// The Windows-1251 text of the first table entry whose key equals `key`
// exactly; empty for a key not in the table.
std::string event_text(std::string_view key);

// "E<code>" or "R<code>".
std::string event_key(bool is_new_event, std::uint16_t code);

}  // namespace korvan
