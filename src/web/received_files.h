// What the web API does with the files it receives: configuration texts go
// into the model, files for a drive are written there. Server thread only.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Loads a configuration text through the web API: into the model (`merge` for
// the merging variant), into the captured-files text, then recomputes the link
// status. Server thread.
void load_configuration_from_web(std::string_view text, bool merge);

// Puts `bytes` at `path` as a new file that replaces what was there (a link
// there is replaced, never written through); on failure tries once more; on a
// second failure posts "error write file " + path and returns false. The old
// file is never deleted: whatever fails, it stays as it was.
bool write_drive_file(const std::string& path, const std::string& bytes);

}  // namespace korvan
