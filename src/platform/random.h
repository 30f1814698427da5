// Bytes from the operating system's secure random source, for the login
// challenge and the filler of sealed containers. Callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan::platform {

// Fills `length` bytes; false (and the bytes unspecified) when the source fails.
bool fill_random(std::uint8_t* bytes, std::size_t length);

}  // namespace korvan::platform
