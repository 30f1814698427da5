// File system paths from and to the UTF-8 text the program keeps them in.
// A plain std::string handed to std::filesystem or a file stream is read in
// the system's narrow encoding, which on Windows is the ANSI code page: a
// folder named outside it (Cyrillic under 1252, "Ω" under 1251) would turn
// into '?' and never be found. Every path therefore crosses over here, as
// UTF-8 explicitly. Pure; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvan {

// The path named by `utf8`; empty when the text is not valid UTF-8 on a
// system that must convert it (an empty path names no file, so every use
// fails instead of reaching another file).
std::filesystem::path path_from_utf8(std::string_view utf8);

// The path as UTF-8 text; empty when the system's name has no UTF-8 form.
std::string utf8_of_path(const std::filesystem::path& path);

}  // namespace korvan
