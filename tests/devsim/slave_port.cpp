/*
 * Implements SlavePort over a non-blocking file descriptor, plus the eventually polling helper.
 */
#include "slave_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "devsim/frame.h"

namespace korvan::devsim::test {

bool SlavePort::open(const std::string& path) {
    // Any line already open is closed first, so one SlavePort can reopen paths in a loop.
    close();
    // O_NONBLOCK keeps reads and writes from blocking the test. O_NOCTTY keeps the terminal from
    // becoming the process's controlling terminal, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
}

void SlavePort::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool SlavePort::write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // EAGAIN and EINTR are retried at once, with no wait, until every byte is written.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

std::vector<std::string> SlavePort::read_packets(
    const std::function<bool(const std::vector<std::string>&)>& done,
    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // One reader is used per call. A frame split across reads is joined here, but the bytes of an
    // unfinished frame are dropped when the call returns.
    FrameReader reader;
    std::vector<std::string> contents;
    while (std::chrono::steady_clock::now() < deadline && !done(contents)) {
        pollfd entry{fd_, POLLIN, 0};
        // A 20 ms poll bounds how late the deadline and done are checked.
        if (poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
            continue;
        }
        std::uint8_t buffer[1024];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        std::vector<Bytes> packets;
        reader.feed(buffer, static_cast<std::size_t>(n), packets);
        for (const Bytes& p : packets) {
            contents.emplace_back(p.begin(), p.end());
            // Contents shorter than 5 bytes have no type byte. Receipts ('A') are never answered,
            // so the two sides do not keep acknowledging each other.
            if (p.size() > 4 && p[4] != 'A') {
                write("~0005A\x7f");
            }
        }
    }
    return contents;
}

bool SlavePort::wait_closed(std::chrono::milliseconds timeout) {
    return eventually(
        [this] {
            pollfd entry{fd_, POLLIN, 0};
            if (poll(&entry, 1, 0) <= 0) {
                return false;
            }
            // Hangup or error means the other side is gone. Otherwise a read of 0 bytes, or EIO,
            // which a pty slave gets once its master is closed, means the same. Any data read here
            // is discarded.
            if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
                return true;
            }
            std::uint8_t buffer[1024];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            return n == 0 || (n < 0 && errno == EIO);
        },
        timeout);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so a condition already true returns true even
    // with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace korvan::devsim::test
