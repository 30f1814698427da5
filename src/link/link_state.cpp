#include "link/link_state.h"

#include "device/device_state.h"
#include "link/firmware_upload.h"
#include "link/receipt_ledger.h"

namespace korvan {

std::atomic<bool> busy{false};
std::atomic<bool> awaiting_block_ack{false};
std::atomic<bool> awaiting_command_ack{false};
std::atomic<bool> send_sf{false};
std::atomic<bool> sf_error_reported{false};
std::atomic<bool> close_after_ack{false};
std::atomic<int> total_blocks{0};
std::atomic<int> blocks_sent{0};
std::atomic<int> restart_count{0};
std::atomic<std::uint64_t> last_rx_tick{0};
std::atomic<std::uint64_t> port_generation{0};

namespace {

// A full device reset also forgets a pending close-after-receipt.
void clear_on_device_reset() {
    close_after_ack = false;
}

// Registered at start-up, before any thread runs: the device layer cannot name
// the link's variables itself.
const bool hook_registered = [] {
    set_link_reset_hook(&clear_on_device_reset);
    return true;
}();

}  // namespace

void reset_link_state() {
    busy = false;
    reset_receipts();
    reset_upload_turn();
    drop_held_result();
    awaiting_block_ack = false;
    awaiting_command_ack = false;
    send_sf = false;
    sf_error_reported = false;
    close_after_ack = false;
    total_blocks = 0;
    blocks_sent = 0;
    restart_count = 0;
    last_rx_tick = 0;
}

}  // namespace korvan
