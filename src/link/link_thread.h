// The link thread: polls the serial port for the life of the program. Each pass
// (one "tick") sleeps 1 ms on the link clock, runs one receive step and one send
// step; it leaves its loop within one pass after stop_flag is set and closes the
// port on its way out. port_lock is a process-wide object that outlives the
// thread, so a late query from the server thread never meets a dead lock.
#pragma once

namespace korvan {

int link_thread_main();

}  // namespace korvan
