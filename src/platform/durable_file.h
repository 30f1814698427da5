// Writing a new file so that it is on the medium when the call returns: the
// first half of replacing a file on a removable drive without ever losing the
// old one (the caller then renames the new file over it). Paths are UTF-8.
// Any thread.
#pragma once

#include <string>

namespace korvan::platform {

enum class NewFile { written, exists, failed };

// Creates `path` (never one that exists: `exists` then), writes `bytes`,
// flushes them to the medium and closes it. On `failed` a partial file may
// remain; the caller removes it. `error` is the system's error number.
NewFile write_new_file_durably(const std::string& path, const std::string& bytes, int& error);

// Flushes a folder's own entries (a rename inside it) to the medium, where
// the system needs that to be asked for; best effort.
void flush_folder(const std::string& folder);

}  // namespace korvan::platform
