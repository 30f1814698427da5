// Reading API query targets: parameters are found by the last occurrence of
// their text and run to the end of the target. Values are used as they are
// (no %-decoding). Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// The value after the last `name` (e.g. "&speed="); false when it is absent.
bool query_value(std::string_view target, std::string_view name, std::string_view& value);

// Loads a configuration text through the web API: into the model (`merge` for
// the merging variant), into the captured-files text, then recomputes the link
// status. Server thread.
void load_configuration_from_web(std::string_view text, bool merge);

// Writes `bytes` to `path`; on failure deletes it and tries once more; on a
// second failure posts "error write file " + path. False after two failures.
bool write_file_twice(const std::string& path, const std::string& bytes);

}  // namespace korvan
