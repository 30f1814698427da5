// The decoder of received packets: checks each packet's header, acknowledges
// it, and routes it by its type letter to the receipt handling of the send
// step, the event transfer, the configuration blocks, the logs or the
// telemetry.
//
// Link thread only, inside the receive step, with no lock held on entry. The
// handlers it calls take data_lock for what they change; the texts written
// here take it around each write. The port lock is taken only inside the
// serial calls (receipts, close).
#pragma once

#include "device/device_state.h"
#include "link/frames.h"

namespace korvan {

// Decodes every packet of `state.received_packets` in order, then empties it.
void decode_packets(DeviceState& state);

// One packet: the unescaped bytes between start and end byte.
void decode_packet(DeviceState& state, const Bytes& packet);

}  // namespace korvan
