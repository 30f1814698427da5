/*
 * Fills the buffer from getrandom, looping because a call may return fewer bytes than asked or be
 * interrupted by a signal; a zero length succeeds without any call.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace korvan::platform {

bool fill_random(std::uint8_t* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = getrandom(bytes + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace korvan::platform
