/*
 * Runs the link thread's two steps against the global device state, the port and the two queues.
 * receive_step resets the frame reader when the port generation changes, reads into rx_buffer,
 * cuts packets with read_frames, journals framing faults and hands the packets to decode_packets;
 * when nothing arrives it runs the silence watch, which asks for two restarts before closing the
 * port. send_step stops at the first branch that applies, in fixed priority: a due restart, the
 * negative receipts N1, N2, N5, then, once no receipt is owed, the next firmware block or queued
 * entry. The busy, send_sf and awaiting flags carry state between the steps and across ticks.
 */
#include "link/link_steps.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "core/flags.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/commands.h"
#include "link/config_transfer.h"
#include "link/decoder.h"
#include "link/firmware_upload.h"
#include "link/link_state.h"
#include "link/packet_queue.h"
#include "link/receipt_ledger.h"
#include "link/serial_link.h"
#include "platform/clock.h"
#include "ui/journal.h"

namespace korvan {

FrameReader frame_reader;

namespace {

// The port whose bytes frame_reader holds (link thread only).
std::uint64_t reader_generation = 0;

void post_frame(std::int32_t kind, std::span<const std::uint8_t> frame) {
    Bytes scratch;
    const std::span<const std::uint8_t> shown = journal_view(frame, scratch);
    post_bytes(pk7_journal, kind, shown.data(), shown.size());
}

void watch_silence() {
    const std::uint64_t now = platform::active_clock().now_ms();
    // Unsigned milliseconds: last tick 10000 and now 41000 give 31000, above 30000, so the watch
    // acts. No check is made while the firmware upload status is set.
    if (now - last_rx_tick <= kSilenceMs || device.sd.status == status_firmware_upload) {
        return;
    }
    // Counts 0 and 1 each allow a restart; the third silent period closes the port. Moving
    // last_rx_tick restarts the 30 s count for the restart's answer.
    if (restart_count <= 1) {
        send_sf = true;
        restart_count = restart_count + 1;
        last_rx_tick = now;
        pk7_error("restart dev (send sf)");
        device.sd.status = status_no_connection;
        device.logged_in = false;
        return;
    }
    pk7_error("try 3 restart (send sf) no sussess");
    close_port("device silent");
    reset_all(device);
}

// Writes one pending negative receipt; the flag stays set after a failure so
// the next tick tries again.
void send_pending_receipt(std::atomic<bool>& pending, std::string_view receipt,
                          const char* failure) {
    if (!write_bytes(as_bytes(receipt))) {
        pk7_error(failure);
        return;
    }
    // Cleared only after a successful write.
    pending = false;
    post_frame(kind_pk7_out_receipt, as_bytes(receipt));
}

void send_restart() {
    if (!write_bytes(as_bytes(restart_sf))) {
        // Journaled once per restart; send_sf stays set so the next send step tries again.
        if (!sf_error_reported) {
            pk7_error("write sf error");
        }
        sf_error_reported = true;
        return;
    }
    // busy makes the send step wait for the restart's receipt like any frame's.
    note_frame_written();
    busy = true;
    send_sf = false;
    sf_error_reported = false;
    post_frame(kind_pk7_out_command, as_bytes(restart_sf));
}

void start_upload_texts() {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    reset_progress_texts(device.sd);
    device.sd.rupd = "1";
}

void send_next_block(std::uint64_t generation) {
    // Only the block written last may go out again while its receipts are owed.
    const bool same_frame =
        awaiting_block_ack && !block_queue.start && block_queue.num_try + 1 < kBlockTries;
    if (!same_frame && !new_frame_allowed()) {
        return;
    }
    Bytes frame;
    int tries = 0;
    const BlockTurn turn = block_queue.next_block(!awaiting_block_ack, frame, tries);
    switch (turn) {
        case BlockTurn::none:
            return;
        case BlockTurn::first:
            device.sd.status = status_firmware_upload;
            start_upload_texts();
            break;
        case BlockTurn::retry:
        case BlockTurn::abandoned: {
            char line[64];
            std::snprintf(line, sizeof line, "next try send packet bbqueue.num_try = %d", tries);
            pk7_error(line);
            break;
        }
        case BlockTurn::next:
            blocks_sent = blocks_sent + 1;
            // blocks_sent 1 of total 2 gives "50". An image under 256 bytes gives total 0, and the
            // text is left alone.
            if (total_blocks != 0) {
                set_status_text(device, &StatusRecord::upd,
                                std::to_string(blocks_sent * 100 / total_blocks));
            }
            break;
        case BlockTurn::finished:
            device.sd.status = status_idle;
            set_status_text(device, &StatusRecord::upd, "100");
            // Only the device's verdict is awaited now (it may have come already).
            note_upload_delivered();
            note_end_marker_acknowledged(device);
            return;
    }
    // Tries used up: a held verdict is dropped, the upload ends as failed, and a restart is asked
    // for.
    if (turn == BlockTurn::abandoned) {
        drop_held_result();
        awaiting_block_ack = false;
        device.sd.status = status_idle;
        set_status_text(device, &StatusRecord::rupd, "4");
        end_transfer(device, Transfer::upload, "4");
        send_sf = true;
        return;
    }
    if (frame.empty()) {
        return;
    }
    // Marked as awaiting even though nothing was written, so the next tick takes the same_frame
    // path and sends this block again; busy stays clear.
    if (!write_bytes(frame, generation)) {
        std::printf("write packet bbqueue error\n");
        std::fflush(stdout);
        awaiting_block_ack = true;
        return;
    }
    note_frame_written();
    // The first flag lets firmware_upload start a new turn.
    note_block_written(frame, turn == BlockTurn::first);
    post_frame(kind_pk7_out_firmware, frame);
    busy = true;
    awaiting_block_ack = true;
}

// The commands after whose receipt the device drops the connection.
bool drops_link(const Bytes& frame) {
    // The exact wire forms of the "RE" and "FR" commands.
    const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
    return text == std::string_view("~0007FRE\x7F", 9) ||
           text == std::string_view("~0007FFR\x7F", 9);
}

void send_next_command(std::uint64_t generation) {
    FrontEntry entry;
    if (!command_queue.front(entry) || entry.frame.empty()) {
        return;
    }
    // Configuration entries are sent by config_transfer, which does its own gating.
    if (entry.kind != EntryKind::command) {
        send_config_entry(entry, generation);
        return;
    }
    if (!new_frame_allowed()) {
        return;
    }
    if (!write_bytes(entry.frame, generation)) {
        pk7_error("write packet queue error");
        return;
    }
    note_frame_written(drops_link(entry.frame));
    post_frame(kind_pk7_out_command, entry.frame);
    busy = true;
    // Popped only after a successful write, so a failed write leaves the entry at the front for
    // the next tick.
    command_queue.pop_if(entry.id);
}

}  // namespace

void send_receipt_ok() {
    if (!write_bytes(as_bytes(receipt_ok))) {
        pk7_error("write receipt OK error");
        return;
    }
    post_frame(kind_pk7_out_receipt, as_bytes(receipt_ok));
}

void receive_step() {
    if (port_closed()) {
        return;
    }
    // A packet half-received from a port closed since is no part of this one's.
    if (reader_generation != port_generation) {
        reader_generation = port_generation;
        frame_reader = FrameReader{};
    }
    // Cleared before the read so that zero means nothing arrived.
    rx_count = 0;
    read_bytes();
    if (rx_count == 0) {
        // A port that went away during the read is closed by now: nothing to watch.
        if (!port_closed()) {
            watch_silence();
            watch_read_silence();
        }
        return;
    }
    std::vector<FrameEvent> events;
    read_frames(frame_reader, {rx_buffer, rx_count}, device.received_packets, events);
    for (const FrameEvent event : events) {
        if (event == FrameEvent::lost) {
            pk7_error("dev packet loss!");
        } else if (event == FrameEvent::lone_end) {
            // A lone end byte is still answered with an OK receipt.
            send_receipt_ok();
            pk7_error("dev packet not contain start byte, packet loss!");
        } else if (event == FrameEvent::too_long) {
            pk7_error("dev packet longer than " + std::to_string(kMaxFrameContent) +
                      " bytes without end byte, dropped");
        }
    }
    // The port closed during the read or the framing: its packets are dropped unparsed.
    if (port_closed()) {
        if (!device.received_packets.empty()) {
            device.received_packets.clear();
            pk7_error("clear packet without parsing");
        }
    } else {
        decode_packets(device);
        watch_read_silence();
    }
    // Any bytes, framing garbage included, reset the silence watch.
    last_rx_tick = platform::active_clock().now_ms();
    restart_count = 0;
}

void send_step() {
    if (port_closed()) {
        return;
    }
    // The restart is a frame like any other: it waits for the receipts owed.
    if (send_sf && new_frame_allowed()) {
        send_restart();
        return;
    }
    // One negative receipt per tick, in the order N1, N2, N5.
    if (device.pending_n1) {
        send_pending_receipt(device.pending_n1, receipt_n1, "write receipt A1 error");
        return;
    }
    if (device.pending_n2) {
        send_pending_receipt(device.pending_n2, receipt_n2, "write receipt A2 error");
        return;
    }
    if (device.pending_n5) {
        send_pending_receipt(device.pending_n5, receipt_n5, "write receipt A5 error");
        return;
    }
    if (busy) {
        // Counted on the clock, so a late or slow pass never shortens the wait.
        if (receipt_wait_over()) {
            busy = false;
            pk7_error("dev busy error");
        }
        return;
    }
    // A restart still wanted holds back every block and command until new_frame_allowed lets it
    // out.
    if (send_sf) {
        return;
    }
    // Taken before any entry: a port replaced meanwhile gets none of them.
    const std::uint64_t generation = port_generation;
    if (!block_queue.empty()) {
        send_next_block(generation);
    } else {
        send_next_command(generation);
    }
}

}  // namespace korvan
