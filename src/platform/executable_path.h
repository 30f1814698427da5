// The running program's own file, so that it can find the data installed
// beside it wherever the installation lies. Callable from any thread.
#pragma once

#include <string>

namespace korvan::platform {

// Absolute path of the running executable as UTF-8 text, with links resolved;
// empty when the system cannot tell.
std::string executable_path();

// Where the installed data (js/, devs/, data/) lies relative to the folder of
// the executable: "../share/korvan" on Linux (bin/korvan), "." on Windows
// (unpacked beside korvan.exe).
extern const char* const kInstalledDataFromExecutable;

}  // namespace korvan::platform
