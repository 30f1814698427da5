// The link's process-wide variables: the send step's wait for a receipt, the
// pending restart, the silence watch and the progress of a firmware upload.
//
// Mostly used by the link thread alone. The server thread sets send_sf,
// last_rx_tick and restart_count (through open_port), close_after_ack (after
// queuing a command that drops the connection) and total_blocks / blocks_sent
// (queue_upload); reset_all clears close_after_ack. They are atomics so that
// those writes need no lock; the link thread sees them on its next tick.
#pragma once

#include <atomic>
#include <cstdint>

namespace korvan {

// A packet was written and the device's receipt is awaited.
extern std::atomic<bool> busy;
// The front firmware block was written and not yet acknowledged.
extern std::atomic<bool> awaiting_block_ack;
// The front entry of a configuration write was written and not yet acknowledged.
extern std::atomic<bool> awaiting_command_ack;
// Write the restart command at the next send step.
extern std::atomic<bool> send_sf;
// "write sf error" was already reported for the current restart.
extern std::atomic<bool> sf_error_reported;
// Close the port when the next OK receipt arrives.
extern std::atomic<bool> close_after_ack;
// Progress of a firmware upload: whole 256-byte pieces, and blocks acknowledged.
extern std::atomic<int> total_blocks;
extern std::atomic<int> blocks_sent;
// Silence watch: restarts since the last received bytes, and the tick
// (milliseconds of the link clock) of the last open or of the last bytes read.
extern std::atomic<int> restart_count;
extern std::atomic<std::uint64_t> last_rx_tick;
// Counts the ports opened; the receive step starts a fresh packet when it changes.
extern std::atomic<std::uint64_t> port_generation;

// Puts every variable above back to its start value (tests, and nothing else).
void reset_link_state();

}  // namespace korvan
