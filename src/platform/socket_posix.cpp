/*
 * Implements the socket interface with POSIX calls, where a SocketHandle holds a plain descriptor.
 * The listener and every accepted connection are created non-blocking and close-on-exec in the
 * same call that makes them, so no started program inherits them. The server calls wait_sockets to
 * poll all of them at once, then accept_connection, receive_now or send_now on the ones found
 * ready; each of these retries EINTR and turns EAGAIN into would_block. The client calls use
 * blocking sockets, and every send passes MSG_NOSIGNAL so a closed peer gives EPIPE rather than
 * SIGPIPE.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/socket.h"

namespace korvan::platform {
namespace {

// The narrowing loses nothing for the values stored here: descriptors and kNoSocket's -1.
int fd_of(SocketHandle socket) {
    return static_cast<int>(socket);
}

// EAGAIN and EWOULDBLOCK may be equal or distinct values depending on the system, so both are
// checked.
bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

Listener open_loopback_listener(std::uint16_t port) {
    Listener result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // getaddrinfo reports its own EAI_ code rather than setting errno, which is why that code goes
    // into error for the resolve step; `found` is freed on every path after this.
    const int resolved = getaddrinfo("127.0.0.1", service.c_str(), &hints, &found);
    if (resolved != 0) {
        result.failed_step = ListenStep::resolve;
        result.error = resolved;
        return result;
    }
    // The flags ride on the socket type so the descriptor never exists without them, even for a
    // moment.
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          found->ai_protocol);
    if (fd < 0) {
        result.failed_step = ListenStep::socket;
        result.error = errno;
        freeaddrinfo(found);
        return result;
    }
    const int on = 1;
    // The result is ignored: without the option the only loss is waiting out TIME_WAIT before the
    // port can be bound again.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int bound = bind(fd, found->ai_addr, found->ai_addrlen);
    // Saved before freeaddrinfo, which may change errno.
    const int bind_error = errno;
    freeaddrinfo(found);
    if (bound != 0) {
        result.failed_step = ListenStep::bind;
        result.error = bind_error;
        result.port_taken = bind_error == EADDRINUSE;
        close(fd);
        return result;
    }
    if (listen(fd, SOMAXCONN) != 0) {
        result.failed_step = ListenStep::listen;
        result.error = errno;
        result.port_taken = result.error == EADDRINUSE;
        close(fd);
        return result;
    }
    result.handle = fd;
    return result;
}

WaitResult wait_sockets(std::span<SocketWait> sockets, int timeout_ms, int& error) {
    // entries[i] always describes sockets[i]; the pass after the wait relies on that pairing.
    std::vector<pollfd> entries(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const SocketWait& wanted = sockets[i];
        const short events =
            static_cast<short>((wanted.want_read ? POLLIN : 0) | (wanted.want_write ? POLLOUT : 0));
        // A negative descriptor is skipped by poll: a socket with nothing to watch.
        entries[i] = pollfd{events != 0 ? fd_of(wanted.handle) : -1, events, 0};
        // Cleared first so a timeout or error returns with nothing marked ready.
        sockets[i].readable = false;
        sockets[i].writable = false;
    }
    for (;;) {
        // After an EINTR the wait restarts with the full timeout_ms, so an interrupted wait can
        // last longer than asked; a negative timeout_ms waits without limit.
        const int ready = poll(entries.data(), entries.size(), timeout_ms);
        if (ready == 0) {
            return WaitResult::timeout;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return WaitResult::error;
        }
        break;
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const short found = entries[i].revents;
        // A hang-up or error is reported to whichever side is watched: the next
        // receive or send on it says what happened.
        const bool trouble = (found & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        sockets[i].readable = sockets[i].want_read && ((found & POLLIN) != 0 || trouble);
        sockets[i].writable = sockets[i].want_write && ((found & POLLOUT) != 0 || trouble);
    }
    return WaitResult::ready;
}

WaitResult wait_readable(SocketHandle socket, int timeout_ms, int& error) {
    // Fields in order: handle, want_read, want_write, readable, writable.
    SocketWait one{socket, true, false, false, false};
    return wait_sockets({&one, 1}, timeout_ms, error);
}

SocketIo accept_connection(SocketHandle listener, SocketHandle& connection, int& error) {
    for (;;) {
        // accept4 sets the flags on the new descriptor atomically, so no accepted connection is
        // ever blocking.
        const int fd = accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            connection = fd;
            return SocketIo::ok;
        }
        // A client that gave up between the wait and accept is not a server failure.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (would_block(errno)) {
            return SocketIo::would_block;
        }
        error = errno;
        return SocketIo::failed;
    }
}

SocketIo receive_now(SocketHandle socket, char* buffer, std::size_t capacity, std::size_t& got,
                     int& error) {
    got = 0;
    for (;;) {
        // MSG_DONTWAIT keeps this call from waiting even on a blocking socket. capacity must be
        // above zero: a zero-length recv returns 0, which would be reported as closed.
        const ssize_t n = recv(fd_of(socket), buffer, capacity, MSG_DONTWAIT);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return SocketIo::ok;
        }
        if (n == 0) {
            return SocketIo::closed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (would_block(errno)) {
            return SocketIo::would_block;
        }
        error = errno;
        return SocketIo::failed;
    }
}

SocketIo send_now(SocketHandle socket, const char* data, std::size_t length, std::size_t& sent,
                  int& error) {
    sent = 0;
    for (;;) {
        // A peer that has closed yields EPIPE here and so failed. n is 0 only when length is 0,
        // which gives ok with nothing sent.
        const ssize_t n = send(fd_of(socket), data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            sent = static_cast<std::size_t>(n);
            return SocketIo::ok;
        }
        if (errno == EINTR) {
            continue;
        }
        if (would_block(errno)) {
            return SocketIo::would_block;
        }
        error = errno;
        return SocketIo::failed;
    }
}

void close_socket(SocketHandle socket) {
    if (socket >= 0) {
        // Never retried: after close the descriptor number may already be reused.
        close(fd_of(socket));
    }
}

std::size_t connection_capacity() {
    // Descriptors kept back for the serial port, files read or written while
    // serving, the journals' and the window's own, and the listener.
    constexpr rlim_t kReserve = 64;
    // One wait watches every connection; past this a pass costs more than it saves.
    constexpr rlim_t kMost = 4096;
    rlimit limit{};
    // Examples: a limit of 1024 gives 1024 - 64 = 960; a limit of 100000 is capped at 4096; a
    // limit of 128 or less, or a failed query, gives 64.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= 2 * kReserve) {
        return 64;
    }
    return static_cast<std::size_t>(std::min(limit.rlim_cur - kReserve, kMost));
}

SocketHandle connect_loopback(std::uint16_t port, int& error) {
    // No SOCK_NONBLOCK: connect and later receives wait as plain sockets do.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        close(fd);
        return kNoSocket;
    }
    return fd;
}

bool set_receive_timeout(SocketHandle socket, int timeout_ms) {
    timeval limit{};
    // Example: 2500 ms becomes 2 s and 500000 µs. A value of 0 sets no limit at all.
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = (timeout_ms % 1000) * 1000;
    return setsockopt(fd_of(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = recv(fd_of(socket), buffer, capacity, 0);
        // When the receive timeout runs out, recv returns -1 with EAGAIN and that -1 is passed on.
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool send_all(SocketHandle socket, const char* data, std::size_t length, int& error) {
    std::size_t sent = 0;
    while (sent < length) {
        // A blocking send can still return a short count; the loop resumes from `sent` until all
        // bytes are taken.
        const ssize_t wrote = send(fd_of(socket), data + sent, length - sent, MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

void shutdown_sending(SocketHandle socket) {
    // The result is ignored; a socket already closed by the peer simply stays as it is.
    shutdown(fd_of(socket), SHUT_WR);
}

}  // namespace korvan::platform
