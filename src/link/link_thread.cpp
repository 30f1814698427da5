#include "link/link_thread.h"

#include "core/flags.h"
#include "link/link_steps.h"
#include "link/serial_link.h"
#include "platform/clock.h"

namespace korvan {

int link_thread_main() {
    while (!stop_flag) {
        platform::active_clock().sleep_ms(1);
        receive_step();
        send_step();
    }
    close_port();
    return 0;
}

}  // namespace korvan
