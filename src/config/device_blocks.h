// The configuration as the device exchanges it: text lines "key-value" (plus
// ranges, the "bc" count, the "ec" end and the "SV" version line) carried in
// "F" packets. Reading fills the configuration model from the device's blocks;
// writing cuts the parameters waiting to be written into blocks on
// command_queue and ends them with the "EC" command.
//
// handle_config_block runs on the link thread, write_config on the server
// thread. Both hold data_lock while they touch the model; write_config pushes
// onto command_queue with data_lock held (data_lock first, queue lock second).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvan {

// A block closes at the first line end that takes it past this many bytes.
constexpr std::size_t kConfigBlockSize = 300;

// One packet as the decoder holds it (length field, "F", payload from byte 5).
void handle_config_block(std::span<const std::uint8_t> packet);

// One line without its line end. The caller holds data_lock.
void handle_config_line(std::string_view line);

// Queues every parameter waiting to be written (except the keys never written
// to the device) as blocks, then the end command, each to be acknowledged by
// the device (link/config_transfer.h), and empties the waiting list. A line
// too long for any frame fails the whole write before anything is queued:
// false, `too_long_key` names it, the journal says so and everything stays
// waiting.
bool write_config(std::string& too_long_key);

}  // namespace korvan
