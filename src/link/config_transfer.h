// A configuration write as the link carries it. Its blocks and the closing
// "EC" stay at the front of command_queue until the device's OK receipt; one
// that gets a negative receipt or none within the receipt wait is written
// again, three writes in all. Then the write fails: its frames still queued
// are dropped and the device's exchange is restarted ("SF"), so that nothing
// it set aside is applied by a later write's "EC". The write is finished only
// when the "EC" has its OK.
//
// Link thread only (the send step and the decoder); the queue is touched
// through its own operations.
#pragma once

#include "link/packet_queue.h"

namespace korvan {

// Send step: `entry` (a block or the "EC" at the front of command_queue) is
// written for the first time, written again, or the write fails.
// `generation` is the port the entry was taken for.
void send_config_entry(const FrontEntry& entry, std::uint64_t generation);

// Decoder: the device's OK receipt arrived. Pops the acknowledged entry and,
// for the "EC", finishes the write.
void config_entry_acknowledged();

// The entries of the write queued at its start, for its progress text.
void start_config_progress(std::size_t entries);

}  // namespace korvan
