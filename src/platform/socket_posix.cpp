#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/socket.h"

namespace korvan::platform {

Listener open_loopback_listener(std::uint16_t port) {
    Listener result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo("127.0.0.1", service.c_str(), &hints, &found);
    if (resolved != 0) {
        result.failed_step = ListenStep::resolve;
        result.error = resolved;
        return result;
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        result.failed_step = ListenStep::socket;
        result.error = errno;
        freeaddrinfo(found);
        return result;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int bound = bind(fd, found->ai_addr, found->ai_addrlen);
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
    result.fd = fd;
    return result;
}

WaitResult wait_readable(int fd, int timeout_ms, int& error) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeout_ms);
        if (ready > 0) {
            return WaitResult::ready;
        }
        if (ready == 0) {
            return WaitResult::timeout;
        }
        if (errno != EINTR) {
            error = errno;
            return WaitResult::error;
        }
    }
}

int accept_connection(int listener, int& error) {
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
        // A client that gave up between poll and accept is not a server failure.
        if (errno != EINTR && errno != ECONNABORTED) {
            error = errno;
            return -1;
        }
    }
}

bool set_receive_timeout(int fd, int timeout_ms) {
    timeval limit{};
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = (timeout_ms % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

long receive_some(int fd, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = recv(fd, buffer, capacity, 0);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool send_all(int fd, const char* data, std::size_t length, int& error) {
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t wrote = send(fd, data + sent, length - sent, MSG_NOSIGNAL);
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

void close_socket(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

int connect_loopback(std::uint16_t port, int& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace korvan::platform
