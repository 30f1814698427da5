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
// there is replaced, never written through); on failure deletes it and tries
// once more; on a second failure posts "error write file " + path. False
// after two failures.
bool write_file_twice(const std::string& path, const std::string& bytes);

}  // namespace korvan
