#include "link/link_thread.h"

namespace korvan {

// No serial port is attached yet: the steps have nothing to do.
void receive_step() {}
void send_step() {}
void close_link_port() {}

}  // namespace korvan
