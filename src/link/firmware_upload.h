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

struct DeviceState;

constexpr std::size_t kUploadPiece = 256;

// The payloads of an upload, in order: header + piece for every piece, then
// the end marker. `kind_flag` set: types 0x83 / 0x03, clear: 0x84 / 0x04.
std::vector<Bytes> upload_payloads(std::span<const std::uint8_t> image, bool kind_flag);

// Replaces whatever block_queue holds with the blocks of `image` and marks the
// upload running (rupd "1"); the send step starts it on its next tick. With no
// port open nothing is queued and the upload has failed (rupd "4").
void queue_upload(std::span<const std::uint8_t> image, bool kind_flag);

// The device's verdict on an upload ("F" packet UR, processor digit, "-",
// outcome digit) counts only in its place: after the end marker was written
// and while the upload runs. One that overtakes the end marker's OK is held
// until that OK comes (and dropped if the upload fails); one at any other time
// (a late verdict of an earlier upload, a stray one mid-way) is journaled and
// ignored. Link thread only.

// A block was written; `frame` is its wire form. The end marker is the block
// without data (length field 0007).
void note_block_written(std::span<const std::uint8_t> frame, bool first);
// The end marker has its OK: a held verdict is applied now.
void note_end_marker_acknowledged(DeviceState& state);
// The upload failed on the link's side: a held verdict is dropped.
void drop_held_result();
// The port session ended: no upload is waiting for a verdict (any thread).
void reset_upload_turn();
// A verdict packet from the device: applied, held or ignored by its turn.
void take_upload_result(DeviceState& state, const Bytes& packet);

}  // namespace korvan
