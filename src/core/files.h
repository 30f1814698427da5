// Whole-file reading and writing: files are read whole into memory and written
// whole (binary, truncating). Paths are UTF-8 text, relative to the working
// directory or absolute.
#pragma once

#include <string>

namespace korvan {

// True only if the file could be opened and held at least one byte: a missing
// file and an empty one are treated alike.
bool read_whole_file(const std::string& path, std::string& bytes);

// Creates or truncates `path` and writes `bytes`; false if any step failed.
bool write_whole_file(const std::string& path, const std::string& bytes);

// Reads `relative` (a path below `folder`) as read_whole_file does, but only
// when the file, every symbolic link on the way resolved, lies inside the
// resolved `folder`: a link that leads out of it, by its own name or by a
// linked folder on the way, is not followed.
bool read_file_inside(const std::string& folder, const std::string& relative, std::string& bytes);

// Replaces `path` with a file holding `bytes`: written under a temporary name
// beside it, then renamed over it. A symbolic link at `path` is replaced
// itself, never written through; a failed write leaves the old file as it was.
bool replace_whole_file(const std::string& path, const std::string& bytes);

bool file_exists(const std::string& path);
void remove_file(const std::string& path);

}  // namespace korvan
