#include "link/firmware_upload.h"

#include <algorithm>

#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/link_state.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "ui/journal.h"

namespace korvan {
namespace {

constexpr std::uint8_t kFirstBlockBit = 0x80;

}  // namespace

std::vector<Bytes> upload_payloads(std::span<const std::uint8_t> image, bool kind_flag) {
    const std::uint8_t kind = kind_flag ? 0x03 : 0x04;
    std::uint8_t type = kind | kFirstBlockBit;
    std::uint8_t number = 0;
    std::vector<Bytes> payloads;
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
    total_blocks = static_cast<int>(image.size() / kUploadPiece);
    block_queue.replace_with_upload(std::move(frames));
}

}  // namespace korvan
