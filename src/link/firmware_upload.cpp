/*
 * Cuts a file into numbered block payloads, frames them onto block_queue, and decides what happens
 * to the device's verdict on the upload. The send step reports each written block through
 * note_block_written and the end marker's receipt through note_end_marker_acknowledged. The
 * decoder hands verdict packets to take_upload_result, which checks them against two atomic flags
 * and may park one in held_result until that receipt comes. apply_result turns the outcome digit
 * into the transfer's end code and clears the flags; drop_held_result and reset_upload_turn clear
 * the same state on failure or session end.
 */
#include "link/firmware_upload.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/link_state.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "ui/journal.h"

namespace korvan {
namespace {

// ORed into the type byte of the first payload only, so 0x03 becomes 0x83 and 0x04 becomes 0x84.
constexpr std::uint8_t kFirstBlockBit = 0x80;

// Where the running upload stands. The flags are also cleared when a port
// session ends; the held verdict is the link thread's alone.
std::atomic<bool> end_marker_written{false};
std::atomic<bool> end_marker_acknowledged{false};
Bytes held_result;

// The packet's bytes from index 5 on, as text for the journal lines.
std::string verdict_text(const Bytes& packet) {
    return std::string(packet.begin() + 5, packet.end());
}

void apply_result(DeviceState& state, const Bytes& packet) {
    // Byte 7 is the processor digit: '0' names the main processor, any other value the
    // coprocessor.
    const std::string processor = packet[7] == '0' ? "main proc" : "coproc";
    std::string outcome = "?";
    bool close = false;
    // The outcome digit sits at index 9. A shorter packet, or a digit other than 0, 1 or 2, leaves
    // outcome "?": the upload keeps running, the flags stay, and only the journal line is written.
    if (packet.size() > 9) {
        switch (packet[9]) {
            case '0':
                end_transfer(state, Transfer::upload, "4");
                outcome = "error.";
                break;
            case '1':
                end_transfer(state, Transfer::upload, "2");
                outcome = "success.";
                break;
            case '2':
                end_transfer(state, Transfer::upload, "2");
                outcome = "success. Close connect device.";
                close = true;
                break;
            default:
                break;
        }
    }
    if (outcome != "?") {
        // A verdict ends the upload: a second one is out of turn.
        end_marker_written = false;
        end_marker_acknowledged = false;
    }
    if (close) {
        close_port("device restarts after the upload");
        reset_all(state);
        // The reset puts rupd back to "0"; the web page must still learn that
        // the firmware went in before the device restarted.
        set_status_text(state, &StatusRecord::rupd, "2");
    }
    pk7_error("Load " + processor + " firmware " + outcome);
}

}  // namespace

// A first block starts a new turn: both flags are cleared and a verdict still held from an earlier
// upload is discarded.
void note_block_written(std::span<const std::uint8_t> frame, bool first) {
    if (first) {
        end_marker_written = false;
        end_marker_acknowledged = false;
        held_result.clear();
    }
    // The end marker is recognised by its length field in wire bytes 1..4: its 2-byte payload
    // gives 2 + 5 = 7, "0007", while any data block carries at least one image byte and so at
    // least "0008" (a full piece "0263").
    if (frame.size() > 5 && std::equal(frame.begin() + 1, frame.begin() + 5, "0007")) {
        end_marker_written = true;
    }
}

// The flag is set before the held packet is looked at, so a verdict arriving after this call goes
// straight to apply_result. Swapping the packet out leaves held_result empty, so a second call
// applies nothing.
void note_end_marker_acknowledged(DeviceState& state) {
    end_marker_acknowledged = true;
    if (held_result.empty()) {
        return;
    }
    Bytes packet;
    packet.swap(held_result);
    pk7_error("firmware result " + verdict_text(packet) +
              " applied after the end marker's receipt");
    apply_result(state, packet);
}

void reset_upload_turn() {
    end_marker_written = false;
    end_marker_acknowledged = false;
}

void drop_held_result() {
    if (!held_result.empty()) {
        pk7_error("firmware result " + verdict_text(held_result) + " dropped: the upload failed");
    }
    held_result.clear();
    end_marker_written = false;
    end_marker_acknowledged = false;
}

// Three cases: no upload running or end marker not yet written, ignored; end marker written but
// its OK still owed, held, replacing any verdict held before; both flags set, applied at once.
void take_upload_result(DeviceState& state, const Bytes& packet) {
    if (!transfer_running(Transfer::upload) || !end_marker_written) {
        pk7_error("firmware result " + verdict_text(packet) + " out of turn, ignored");
        return;
    }
    if (!end_marker_acknowledged) {
        // The device may answer before its receipt for the end marker arrives.
        held_result = packet;
        pk7_error("firmware result " + verdict_text(packet) +
                  " before the end marker's receipt, held");
        return;
    }
    apply_result(state, packet);
}

// Example: 600 bytes with kind_flag set give {0x83,0,256 bytes}, {0x03,1,256 bytes}, {0x03,2,88
// bytes} and the end marker {0x03,3}. The number wraps after 255. An empty image yields only
// {0x83,0}, an end marker still carrying the first-block bit.
std::vector<Bytes> upload_payloads(std::span<const std::uint8_t> image, bool kind_flag) {
    const std::uint8_t kind = kind_flag ? 0x03 : 0x04;
    std::uint8_t type = kind | kFirstBlockBit;
    std::uint8_t number = 0;
    std::vector<Bytes> payloads;
    // Whole pieces, plus one for a partial piece and one for the end marker.
    payloads.reserve(image.size() / kUploadPiece + 2);
    for (std::size_t at = 0; at < image.size(); at += kUploadPiece) {
        const std::size_t piece = std::min(kUploadPiece, image.size() - at);
        Bytes payload{type, number};
        payload.insert(payload.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                       image.begin() + static_cast<std::ptrdiff_t>(at + piece));
        payloads.push_back(std::move(payload));
        number = static_cast<std::uint8_t>(number + 1);
        type = kind;
    }
    payloads.push_back(Bytes{type, number});
    return payloads;
}

void queue_upload(std::span<const std::uint8_t> image, bool kind_flag) {
    // Blocks queued without a port would wait for whatever device comes next.
    if (port_closed()) {
        // Ends the upload as failed on the global device state without starting it.
        end_transfer(device, Transfer::upload, "4");
        pk7_error("file upload failed: no port open");
        return;
    }
    start_transfer(Transfer::upload);
    std::vector<Bytes> frames;
    for (const Bytes& payload : upload_payloads(image, kind_flag)) {
        Bytes frame;
        // A payload is at most 258 bytes: the builder never refuses it.
        build_block_frame(payload, static_cast<int>(payload.size()) + 5, frame);
        frames.push_back(std::move(frame));
    }
    blocks_sent = 0;
    // Whole pieces only: 600 bytes give 2.
    total_blocks = static_cast<int>(image.size() / kUploadPiece);
    // Replaces rather than appends, so blocks of an earlier upload still queued are discarded.
    block_queue.replace_with_upload(std::move(frames));
}

}  // namespace korvan
