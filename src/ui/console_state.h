// What the debug window's life means for the rest of the program, the same
// for every window toolkit: which journals record while it is created, shown
// and hidden, and the flags the workers read (console_shown, file_capture).
// Window thread only; each journal is switched under its own lock.
#pragma once

namespace korvan {

// The window was created (hidden): the exchange journals record nothing, the
// error journals collect from now on (keeping what was posted before, such as
// a server that could not start), and no file text is captured.
void console_created();

// "Отладка": exchange records are taken from now on; the journals are emptied
// first, and file text captured while hidden is dropped.
void console_shown_now();

// Close or Escape: nothing more is recorded in the exchange journals; the
// error journals go on collecting.
void console_hidden_now();

}  // namespace korvan
