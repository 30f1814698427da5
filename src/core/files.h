// Whole-file reading and writing: files are read whole into memory and written
// whole (binary, truncating). Paths are relative to the working directory.
#pragma once

#include <string>

namespace korvan {

// True only if the file could be opened and held at least one byte: a missing
// file and an empty one are treated alike.
bool read_whole_file(const std::string& path, std::string& bytes);

// Creates or truncates `path` and writes `bytes`; false if any step failed.
bool write_whole_file(const std::string& path, const std::string& bytes);

bool file_exists(const std::string& path);
void remove_file(const std::string& path);

}  // namespace korvan
