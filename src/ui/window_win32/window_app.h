// The debug window's entry for the program on Windows.
#pragma once

namespace korvan::win32 {

// Creates the hidden window and the tray icon and runs the message loop until
// "Выход" or stop_flag has ended it. Returns at once, with a line on standard
// error, where no window can be made. Main thread.
void run_window();

}  // namespace korvan::win32
