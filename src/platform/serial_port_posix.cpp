#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/port_probe.h"
#include "platform/serial_port.h"

namespace korvan::platform {
namespace {

constexpr int kWriteBoundMs = 100;

bool is_gone_error(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

class TtyPort final : public SerialPort {
  public:
    explicit TtyPort(int fd) : fd_(fd) {}
    ~TtyPort() override {
        // Never retried: after close the descriptor number may already be reused.
        ::close(fd_);
    }
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    PortIo read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override {
        got = 0;
        const std::size_t wanted = std::min(capacity, kMaxPortRead);
        ssize_t n = 0;
        do {
            n = ::read(fd_, buffer, wanted);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return PortIo::ok;
        }
        if (n == 0) {
            // A non-blocking tty reads end-of-file only after a hang-up.
            return PortIo::gone;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return PortIo::ok;
        }
        return is_gone_error(errno) ? PortIo::gone : PortIo::failed;
    }

    PortIo write(const std::uint8_t* bytes, std::size_t length) override {
        using std::chrono::steady_clock;
        const auto deadline = steady_clock::now() + std::chrono::milliseconds(kWriteBoundMs);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd_, bytes + done, length - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return is_gone_error(errno) ? PortIo::gone : PortIo::failed;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - steady_clock::now());
            if (left.count() <= 0) {
                return PortIo::failed;
            }
            pollfd entry{fd_, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
            if (ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                return PortIo::gone;
            }
        }
        return PortIo::ok;
    }

  private:
    int fd_;
};

std::mutex opener_lock;
PortOpener installed_opener;

}  // namespace

std::string serial_port_path(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    return "/dev/" + name;
}

std::unique_ptr<SerialPort> open_tty_port(const std::string& path, PortOpen& result) {
    result = PortOpen::open_failed;
    // Only a character device is opened at all: open() itself has effects on
    // other kinds of files. A device that is no terminal fails the mode below.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return nullptr;
    }
    // Another program reading the port would take the device's bytes, and
    // neither an exclusive terminal nor a lock shows it when it took neither.
    if (find_port_holder(path).found) {
        result = PortOpen::busy;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A terminal another program made exclusive.
        if (errno == EBUSY) {
            result = PortOpen::busy;
        }
        return nullptr;
    }
    // TIOCEXCL keeps later openers out; the flock finds an earlier one that
    // holds the port the same way.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            result = PortOpen::busy;
        }
        ::close(fd);
        return nullptr;
    }
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) {
        ::close(fd);
        result = PortOpen::setup_failed;
        return nullptr;
    }
    ::cfmakeraw(&mode);
    // With VMIN 0 an empty read returns 0 even without O_NONBLOCK's EAGAIN,
    // which would look like a hang-up; VMIN 1 keeps "no data" and "gone" apart.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
        ::close(fd);
        result = PortOpen::setup_failed;
        return nullptr;
    }
    result = PortOpen::ok;
    return std::make_unique<TtyPort>(fd);
}

std::unique_ptr<SerialPort> open_serial_port(const std::string& path, PortOpen& result) {
    PortOpener opener;
    {
        std::lock_guard<std::mutex> hold(opener_lock);
        opener = installed_opener;
    }
    return opener ? opener(path, result) : open_tty_port(path, result);
}

void use_port_opener(PortOpener opener) {
    std::lock_guard<std::mutex> hold(opener_lock);
    installed_opener = std::move(opener);
}

}  // namespace korvan::platform
