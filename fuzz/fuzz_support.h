// Shared set-up of the fuzz harnesses: a process that never touches a real
// serial port or drive, with the repository's product data loaded, and device
// state that does not grow from one input to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvan::fuzz {

// Once per process: fake serial port, no drives, product data of the tree.
void prepare_process();

// Before each input: port closed, empty queues, no transfer running, link
// and device state and configuration as after a reset, no stop requested.
void reset_between_inputs();

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace korvan::fuzz
