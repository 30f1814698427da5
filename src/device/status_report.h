// The status report: the JSON text that answers the web application's status
// poll, built from the device's status record in one pass and in a fixed key
// order. Runs on the server thread; holds data_lock for the whole build.
#pragma once

#include <string>

namespace korvan {

struct DeviceState;

// Replaces `out` with the report. Upper-cases the stored `devtype` on the way.
void status_report(DeviceState& state, std::string& out);

}  // namespace korvan
