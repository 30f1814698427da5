#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/socket.h"

namespace korvan::platform {
namespace {

std::once_flag winsock_once;
int winsock_result = 0;

// Winsock 2.2 for the whole process, cleaned up when it ends.
int start_winsock() {
    std::call_once(winsock_once, [] {
        WSADATA data{};
        winsock_result = WSAStartup(MAKEWORD(2, 2), &data);
        if (winsock_result == 0) {
            std::atexit([] { WSACleanup(); });
        }
    });
    return winsock_result;
}

SOCKET as_socket(int fd) {
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

int as_int(SOCKET socket) {
    return static_cast<int>(socket);
}

}  // namespace

Listener open_loopback_listener(std::uint16_t port) {
    Listener result;
    const int started = start_winsock();
    if (started != 0) {
        result.failed_step = ListenStep::startup;
        result.error = started;
        return result;
    }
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
    const SOCKET fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd == INVALID_SOCKET) {
        result.failed_step = ListenStep::socket;
        result.error = WSAGetLastError();
        freeaddrinfo(found);
        return result;
    }
    // Not inherited by programs this one starts (the browser).
    SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
    const BOOL on = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    const int bound = bind(fd, found->ai_addr, static_cast<int>(found->ai_addrlen));
    const int bind_error = WSAGetLastError();
    freeaddrinfo(found);
    if (bound != 0) {
        result.failed_step = ListenStep::bind;
        result.error = bind_error;
        result.port_taken = bind_error == WSAEADDRINUSE || bind_error == WSAEACCES;
        closesocket(fd);
        return result;
    }
    if (listen(fd, SOMAXCONN) != 0) {
        result.failed_step = ListenStep::listen;
        result.error = WSAGetLastError();
        result.port_taken = result.error == WSAEADDRINUSE;
        closesocket(fd);
        return result;
    }
    result.fd = as_int(fd);
    return result;
}

WaitResult wait_readable(int fd, int timeout_ms, int& error) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(as_socket(fd), &readable);
    timeval limit{};
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = (timeout_ms % 1000) * 1000;
    const int ready = select(0, &readable, nullptr, nullptr, &limit);
    if (ready > 0) {
        return WaitResult::ready;
    }
    if (ready == 0) {
        return WaitResult::timeout;
    }
    error = WSAGetLastError();
    return WaitResult::error;
}

int accept_connection(int listener, int& error) {
    for (;;) {
        const SOCKET fd = accept(as_socket(listener), nullptr, nullptr);
        if (fd != INVALID_SOCKET) {
            SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
            return as_int(fd);
        }
        // A client that gave up between select and accept is not a server failure.
        const int code = WSAGetLastError();
        if (code != WSAECONNRESET && code != WSAEINTR) {
            error = code;
            return -1;
        }
    }
}

bool set_receive_timeout(int fd, int timeout_ms) {
    const DWORD limit = static_cast<DWORD>(timeout_ms);
    return setsockopt(as_socket(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                      sizeof limit) == 0;
}

long receive_some(int fd, char* buffer, std::size_t capacity) {
    const int wanted = static_cast<int>(std::min<std::size_t>(capacity, 1u << 30));
    const int got = recv(as_socket(fd), buffer, wanted, 0);
    return got == SOCKET_ERROR ? -1 : got;
}

bool send_all(int fd, const char* data, std::size_t length, int& error) {
    std::size_t sent = 0;
    while (sent < length) {
        const int part = static_cast<int>(std::min<std::size_t>(length - sent, 1u << 30));
        const int wrote = send(as_socket(fd), data + sent, part, 0);
        if (wrote == SOCKET_ERROR) {
            error = WSAGetLastError();
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

void close_socket(int fd) {
    if (fd >= 0) {
        closesocket(as_socket(fd));
    }
}

int connect_loopback(std::uint16_t port, int& error) {
    const int started = start_winsock();
    if (started != 0) {
        error = started;
        return -1;
    }
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) {
        error = WSAGetLastError();
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = WSAGetLastError();
        closesocket(fd);
        return -1;
    }
    return as_int(fd);
}

}  // namespace korvan::platform
