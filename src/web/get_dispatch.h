// The GET dispatcher: API queries first, in their fixed matching order, then
// the static files of the web application. Server thread only; takes data_lock
// and the queue locks through the operations it calls, never waits for the device.
// A parameter's value is the text after its last occurrence in the target, used
// as it is (no %-decoding).
#pragma once

#include <string>
#include <string_view>

#include "web/static_files.h"

namespace korvan {

// Writes exactly one answer for `target` into `answer`. With `streamed`, a
// large static file is left to be streamed instead of read whole.
void dispatch_get(std::string_view target, std::string& answer, StreamedFile* streamed = nullptr);

}  // namespace korvan
