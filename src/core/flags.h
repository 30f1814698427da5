// Process-wide flags and the device-data lock. They live for the whole process
// (static storage), so a thread that outlives main() never touches a dead object.
//
// The flags are written and read without a lock by every thread; each has one
// meaning only and is never cleared once a stop has begun.
#pragma once

#include <atomic>
#include <mutex>

namespace korvan {

// Set by the exit query, the tray's exit command, and the server thread whenever
// it ends. Read by the link thread each pass, the server loop and the main loop.
extern std::atomic<bool> stop_flag;

// True while the debug window is shown: exchange records are posted only then.
extern std::atomic<bool> console_shown;

// True while the window's capture box is checked: configuration files loaded
// through the web API are also copied into loaded_files_text.
extern std::atomic<bool> file_capture;

// Seconds the server waits for a connection before it ends the program; read
// afresh before every wait.
extern std::atomic<int> idle_timeout;
constexpr int kDefaultIdleTimeout = 15;
constexpr int kLongIdleTimeout = 28800;

// Guards the device state and the configuration model. Recursive because a
// report may call helpers that take it again. Never held together with the
// serial port's lock.
extern std::recursive_mutex data_lock;

}  // namespace korvan
