// The link thread: polls the serial port for the life of the program. Each pass
// sleeps 1 ms, runs one receive step and one send step; it leaves its loop
// within one pass after stop_flag is set and closes the port on its way out.
#pragma once

namespace korvan {

// One pass of reading and decoding what the device sent.
void receive_step();
// One pass of writing the next queued frame or block, and of the retry timers.
void send_step();
// Closes the serial port if one is open (on the link thread's way out).
void close_link_port();

int link_thread_main();

}  // namespace korvan
