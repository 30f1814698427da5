/*
 * Tears down one port's session in a fixed order. Running transfers are failed first; then both
 * queues are cleared, and the login's progress, the receipt ledger, the upload turn and every wait
 * flag are reset. A journal line is written only when something was actually dropped.
 */
#include "link/port_session.h"

#include <string>

#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/firmware_upload.h"
#include "link/link_state.h"
#include "link/packet_queue.h"
#include "link/receipt_ledger.h"
#include "ui/journal.h"

namespace korvan {

void end_port_session(std::string_view why) {
    fail_transfers_on_link_loss();
    const std::size_t commands = command_queue.clear();
    const std::size_t blocks = block_queue.clear();
    // This is read before login_sent is cleared below; a login the device already accepted does
    // not count as pending.
    const bool login_pending = command_queue.login_sent && !device.logged_in;
    command_queue.login_sent = false;
    command_queue.login_refused = false;
    command_queue.login_polls = 0;
    busy = false;
    reset_receipts();
    reset_upload_turn();
    awaiting_block_ack = false;
    awaiting_command_ack = false;
    send_sf = false;
    close_after_ack = false;
    device.pending_n1 = false;
    device.pending_n2 = false;
    device.pending_n5 = false;
    if (commands == 0 && blocks == 0 && !login_pending) {
        return;
    }
    std::string line(why);
    line += ": dropped " + std::to_string(commands) + " queued command frames and " +
            std::to_string(blocks) + " file blocks";
    if (login_pending) {
        line += "; the pending login ends";
    }
    pk7_error(line);
}

}  // namespace korvan
