// Carrying a file (firmware or another device file) to the device as a chain
// of "B" frames on block_queue: pieces of 256 bytes behind a 2-byte header
// (type, sequence number), then an end marker of the header alone.
//
// queue_upload runs on the server thread; it touches block_queue only through
// its lock and sets the progress counters of link_state.h, which the link
// thread reads on its next tick.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/frames.h"

namespace korvan {

constexpr std::size_t kUploadPiece = 256;

// The payloads of an upload, in order: header + piece for every piece, then
// the end marker. `kind_flag` set: types 0x83 / 0x03, clear: 0x84 / 0x04.
std::vector<Bytes> upload_payloads(std::span<const std::uint8_t> image, bool kind_flag);

// Replaces whatever block_queue holds with the blocks of `image` and marks the
// upload running (rupd "1"); the send step starts it on its next tick. With no
// port open nothing is queued and the upload has failed (rupd "4").
void queue_upload(std::span<const std::uint8_t> image, bool kind_flag);

}  // namespace korvan
