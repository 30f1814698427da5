/*
 * Drives each configuration write entry through a first write, rewrites and failure on the link
 * thread. written_id and writes remember which queue entry went out last and how many times.
 * send_config_entry writes the front entry and sets awaiting_command_ack. On an OK receipt,
 * config_entry_acknowledged clears that flag, pops the entry, updates the percentage text and
 * finishes the write on the closing entry. A rewrite that would exceed kBlockTries goes to
 * fail_write instead.
 */
#include "link/config_transfer.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/link_state.h"
#include "link/receipt_ledger.h"
#include "link/serial_link.h"
#include "ui/journal.h"

namespace korvan {
namespace {

// The entry written last and how often (link thread only).
std::uint64_t written_id = 0;
int writes = 0;
std::atomic<std::size_t> total_entries{0};
std::atomic<std::size_t> acknowledged_entries{0};

void fail_write(const FrontEntry& entry) {
    // Drops the queued write, clears the wait and requests SF so the device's exchange restarts.
    const std::size_t dropped = command_queue.drop_config_write();
    awaiting_command_ack = false;
    send_sf = true;
    if (device.sd.status == status_writing_config) {
        refresh_status(device, true);
    }
    end_transfer(device, Transfer::config_write, "4");
    const char* what = entry.kind == EntryKind::config_end ? "the closing EC" : "a block";
    pk7_error(std::string("configuration write failed: ") + what + " not acknowledged after " +
              std::to_string(kBlockTries) + " writes; " + std::to_string(dropped) +
              " queued frames dropped, exchange restarted");
}

}  // namespace

void start_config_progress(std::size_t entries) {
    total_entries = entries;
    acknowledged_entries = 0;
}

void send_config_entry(const FrontEntry& entry, std::uint64_t generation) {
    // Same frame means the front entry is the one last written and still unanswered, so its wait
    // ended without an OK.
    const bool same_frame = awaiting_command_ack && entry.id == written_id;
    // A verdict or a different frame waits for the receipts still owed.
    if (!(same_frame && writes < kBlockTries) && !new_frame_allowed()) {
        return;
    }
    if (same_frame) {
        // The wait ended without an OK: a negative receipt or none in time.
        if (writes >= kBlockTries) {
            fail_write(entry);
            return;
        }
        // At writes 1 this makes 2, and the journal shows num_try = 1.
        ++writes;
        char line[64];
        std::snprintf(line, sizeof line, "next try send packet queue.num_try = %d", writes - 1);
        pk7_error(line);
    } else {
        written_id = entry.id;
        writes = 1;
    }
    // A failed write counts as a missing receipt.
    awaiting_command_ack = true;
    if (!write_bytes(entry.frame, generation)) {
        pk7_error("write packet queue error");
        // The entry stays at the front with the wait set, so a later send step counts this as a
        // try and writes it again.
        return;
    }
    note_frame_written();
    post_bytes(pk7_journal, kind_pk7_out_command, entry.frame.data(), entry.frame.size());
    busy = true;
}

void config_entry_acknowledged() {
    if (!awaiting_command_ack.exchange(false)) {
        return;
    }
    FrontEntry entry;
    if (!command_queue.front(entry) || entry.id != written_id || !command_queue.pop_if(entry.id)) {
        return;  // the write was dropped meanwhile
    }
    const std::size_t total = total_entries;
    const std::size_t done = ++acknowledged_entries;
    // 3 of 8 entries gives 37; with no total, or with done beyond it, the text stays as it was.
    if (total != 0 && done <= total) {
        set_status_text(device, &StatusRecord::cfg_progress, std::to_string(done * 100 / total));
    }
    if (entry.kind != EntryKind::config_end) {
        return;
    }
    // Only a status still showing the write goes back to idle.
    if (device.sd.status == status_writing_config) {
        device.sd.status = status_idle;
    }
    end_transfer(device, Transfer::config_write, "2");
}

}  // namespace korvan
