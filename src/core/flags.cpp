/*
 * Defines the process-wide flags and data lock; idle_timeout starts at its default.
 */
#include "core/flags.h"

namespace korvan {

std::atomic<bool> stop_flag{false};
std::atomic<bool> console_shown{false};
std::atomic<bool> file_capture{false};
std::atomic<int> idle_timeout{kDefaultIdleTimeout};
std::recursive_mutex data_lock;

}  // namespace korvan
