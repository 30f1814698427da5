// The program's standard streams and start-up notices on a desktop system.
//
// On Windows korvan.exe is a window program: no console opens when it is
// started from the menu or Explorer. Started from a command prompt, it writes
// its help, errors and address to that prompt; redirected, to the file or
// pipe it was given. Elsewhere the streams are the terminal's and nothing is
// needed.
#pragma once

#include <string_view>

namespace korvan::platform {

// Standard output and error that lead nowhere are joined to the console of
// the parent process, when it has one. Streams already redirected stay as
// they are. Call first thing in main.
void attach_parent_console();

// A message box with `text` (UTF-8), an empty caption and one OK button, for a
// start that is refused before any window exists. Returns once it is closed;
// does nothing where the program has no such box.
void show_start_message(std::string_view text);

}  // namespace korvan::platform
