// Escaping of texts inserted into the JSON reports (status, events, logs, drive
// list), so that a stored value holding a quote, a backslash or a control byte
// still gives valid JSON. Values without them are copied byte for byte, so the
// reports stay exactly as the web application knows them. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Appends `value` to `out` with '"' and '\' preceded by '\' and bytes below 0x20
// written as \b \f \n \r \t or \u00XX. Bytes from 0x80 up are copied unchanged.
void append_json_escaped(std::string& out, std::string_view value);

// Appends "key":"value", the value escaped as above (keys are fixed texts).
void append_json_member(std::string& out, std::string_view key, std::string_view value);

}  // namespace korvan
