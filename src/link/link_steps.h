// The two steps the link thread runs on every tick. The receive step reads the
// port, cuts packets out of the stream and hands them to the decoder, and
// watches for a silent device; the send step writes, in order of priority, a
// pending restart, pending negative receipts, the next firmware block or the
// next queued command, and times out a missing receipt after kReceiptWaitMs (receipt_ledger.h).
//
// Link thread only (tests call them directly). Port calls take port_lock
// inside serial_link; texts of the device state are written under data_lock,
// one at a time; the queues are touched only through their own operations.
#pragma once

#include "link/frames.h"

namespace korvan {

// The packet being received (link thread only).
extern FrameReader frame_reader;

// Milliseconds of silence before the device is restarted.
constexpr std::uint64_t kSilenceMs = 30000;

void receive_step();
void send_step();

// Writes the OK receipt; "write receipt OK error" when that fails.
void send_receipt_ok();

}  // namespace korvan
