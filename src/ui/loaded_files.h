// The texts of configuration files loaded through the web API, kept for the
// debug window while its capture box is checked. The server thread appends;
// the window takes and empties in one step. One lock of its own guards it.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Appends `text` (no separator) while console_shown and file_capture are both set.
void capture_loaded_file(std::string_view text);

// Moves the collected text into `out`; false (and `out` untouched) when empty.
bool take_loaded_files(std::string& out);

}  // namespace korvan
