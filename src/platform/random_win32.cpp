/*
 * Fills the buffer from the system's preferred generator through BCryptGenRandom, in parts of at
 * most 1 MiB so each length fits its ULONG argument; 3 MiB, for example, takes three calls.
 */
#include <windows.h>
// Needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>

#include "platform/random.h"

namespace korvan::platform {

bool fill_random(std::uint8_t* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(length - done, 1u << 20));
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, bytes + done, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return false;
        }
        done += part;
    }
    return true;
}

}  // namespace korvan::platform
