// The device's event journal as the web application asks for it: a JSON
// report (UTF-8) and a text file for download (Windows-1251). Both run on the
// server thread and hold data_lock while they walk the event list.
#pragma once

#include <string>

namespace korvan {

struct DeviceState;

// Replaces `out` with {"result":[ {...},{...}]}.
void events_report(const DeviceState& state, std::string& out);

// Replaces `out` with the heading line and one numbered line per event.
void events_file_text(const DeviceState& state, std::string& out);

}  // namespace korvan
