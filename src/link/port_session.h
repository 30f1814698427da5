// The end of a port's session: when the port is closed, lost or replaced,
// nothing queued for its device may reach the next one. Both packet queues
// and the login's progress are emptied, the link's waits forgotten, running
// transfers marked failed, and what was dropped is journaled.
//
// Called by serial_link on whichever thread closes or opens the port, never
// with port_lock or a queue's lock held.
#pragma once

#include <string_view>

namespace korvan {

// `why` starts the journal line ("port closed", "port lost", ...).
void end_port_session(std::string_view why);

}  // namespace korvan
