/*
 * Drives a Linux pseudo-terminal from its master side: open_pty makes a raw-mode pair and returns
 * the master descriptor and the slave path, and every other call acts only on that master. Reads
 * and bounded writes wait with poll and report hang-up (POLLHUP, EIO, end of file) as `closed`.
 * pty_write_within leaves the master non-blocking, so pty_write has to retry on EAGAIN.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/pty.h"

namespace korvan::platform {

bool open_pty(PtyPair& pty) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return false;
    }
    // Both must succeed before anyone can open the slave path; on failure the master is closed so
    // the descriptor does not leak.
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return false;
    }
    char name[128];
    // ptsname_r copies the slave path, such as /dev/pts/3, into `name` and fails rather than
    // truncate when 128 bytes are too few.
    if (ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    termios mode{};
    if (tcgetattr(master, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(master, TCSANOW, &mode);
    }
    // Raw mode must also hold on the slave side, which the opener may not set.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        if (tcgetattr(slave, &mode) == 0) {
            cfmakeraw(&mode);
            tcsetattr(slave, TCSANOW, &mode);
        }
        close(slave);
    }
    pty.master = master;
    pty.slave_path = name;
    return true;
}

PtyRead pty_read(int master, std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                 std::size_t& got) {
    got = 0;
    pollfd entry{master, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return PtyRead::error;
    }
    if (ready == 0) {
        return PtyRead::timeout;
    }
    // Hang-up with no data still queued means the slave has no opener; when data is queued it is
    // read first.
    if ((entry.revents & POLLIN) == 0 && (entry.revents & POLLHUP) != 0) {
        return PtyRead::closed;
    }
    const ssize_t n = read(master, buffer, capacity);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return PtyRead::data;
    }
    // Linux returns EIO from a master read once the last slave descriptor has closed, so it counts
    // as a hang-up like end of file.
    if (n < 0 && errno == EIO) {
        return PtyRead::closed;
    }
    return n == 0 ? PtyRead::closed : PtyRead::error;
}

bool pty_write(int master, const std::uint8_t* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = write(master, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Once pty_write_within has made the master non-blocking, a full buffer gives EAGAIN
            // here; waiting up to 100 ms for room and retrying keeps this write going until
            // everything is out.
            if (errno == EAGAIN) {
                pollfd entry{master, POLLOUT, 0};
                poll(&entry, 1, 100);
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

PtyWrite pty_write_within(int master, const std::uint8_t* bytes, std::size_t length,
                          int timeout_ms) {
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 ||
        ((flags & O_NONBLOCK) == 0 && fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)) {
        return PtyWrite::error;
    }
    // The deadline is fixed once, so each poll gets only what is left: with 50 ms given and 60 ms
    // already spent, poll gets 0, returns at once, and a master with no room gives `stalled`.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::size_t done = 0;
    while (done < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{master, POLLOUT, 0};
        int ready = 0;
        do {
            ready = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            return PtyWrite::error;
        }
        // Checked before each write, so a line whose slave has no opener is not written to on that
        // pass.
        if ((entry.revents & POLLHUP) != 0) {
            return PtyWrite::closed;
        }
        if (ready == 0) {
            return PtyWrite::stalled;
        }
        const ssize_t n = write(master, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return errno == EIO ? PtyWrite::closed : PtyWrite::error;
        }
        done += static_cast<std::size_t>(n);
    }
    return PtyWrite::written;
}

void pty_close(int master) {
    if (master >= 0) {
        close(master);
    }
}

}  // namespace korvan::platform
