// The debug window as the program's main loop: Qt's application on the main
// thread, the window created hidden with its tray icon (or minimised where
// the desktop has no tray), running until the window ends on exit or stop_flag.
#pragma once

namespace korvan::window {

// Whether a display is there to show a window on (X11 or Wayland, or a Qt
// platform named by QT_QPA_PLATFORM); without one the program runs headless.
bool display_available();

// Runs the window until it ends. Call on the main thread after the worker
// threads have started.
void run_window(int& argc, char** argv);

}  // namespace korvan::window
