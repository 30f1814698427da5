/*
 * Implements the same socket interface over Winsock, where a SocketHandle holds a SOCKET.
 * start_winsock runs WSAStartup once per process, from the listener and the client connect, and
 * registers WSACleanup for exit. Server sockets are made non-inheritable and non-blocking by
 * prepare_server_socket after they are created, since Winsock has no creation flags for this, and
 * WSAPoll watches them. Byte counts passed to recv and send are clamped to fit the int those calls
 * take, and errors come from WSAGetLastError rather than the return value.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace korvan::platform {
namespace {

// winsock_result is written once inside call_once and read by every later caller, so a failed
// startup is never tried again.
std::once_flag winsock_once;
int winsock_result = 0;

// Winsock 2.2 for the whole process, cleaned up when it ends.
int start_winsock() {
    std::call_once(winsock_once, [] {
        WSADATA data{};
        winsock_result = WSAStartup(MAKEWORD(2, 2), &data);
        if (winsock_result == 0) {
            // Registered only after a successful start, so WSACleanup always pairs with a
            // WSAStartup that worked.
            std::atexit([] { WSACleanup(); });
        }
    });
    return winsock_result;
}

SOCKET socket_of(SocketHandle handle) {
    return static_cast<SOCKET>(handle);
}

SocketHandle handle_of(SOCKET socket) {
    // Callers then test against kNoSocket alone, whatever value INVALID_SOCKET has.
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket);
}

// Not inherited by programs this one starts (the browser), and never blocking.
bool prepare_server_socket(SOCKET socket) {
    // The result is ignored: a socket left inheritable still works, so only a failure to switch to
    // non-blocking fails preparation.
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

int clamped(std::size_t length) {
    // Example: a 3 GiB length becomes 1 GiB (1 << 30), keeping the int cast positive; callers that
    // loop send the rest on later passes.
    return static_cast<int>(std::min<std::size_t>(length, 1u << 30));
}

}  // namespace

Listener open_loopback_listener(std::uint16_t port) {
    Listener result;
    // Winsock calls elsewhere in this file rely on this or connect_loopback having started it.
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
    // A failure here is reported as the socket step, with its Winsock error.
    if (!prepare_server_socket(fd)) {
        result.failed_step = ListenStep::socket;
        result.error = WSAGetLastError();
        freeaddrinfo(found);
        closesocket(fd);
        return result;
    }
    // SO_REUSEADDR would let another socket share the port here; this option
    // makes the port ours alone.
    const BOOL on = TRUE;
    // Set before bind, where it has to be to take effect; its result is not checked.
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    const int bound = bind(fd, found->ai_addr, static_cast<int>(found->ai_addrlen));
    // Read at once, before freeaddrinfo can reset the last error.
    const int bind_error = WSAGetLastError();
    freeaddrinfo(found);
    if (bound != 0) {
        result.failed_step = ListenStep::bind;
        result.error = bind_error;
        // Windows can answer a port held exclusively by another socket with WSAEACCES rather than
        // WSAEADDRINUSE.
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
    result.handle = handle_of(fd);
    return result;
}

WaitResult wait_sockets(std::span<SocketWait> sockets, int timeout_ms, int& error) {
    // Only sockets with something to watch go to the wait; `watched` maps back.
    std::vector<WSAPOLLFD> entries;
    std::vector<std::size_t> watched;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        SocketWait& wanted = sockets[i];
        wanted.readable = false;
        wanted.writable = false;
        const SHORT events = static_cast<SHORT>((wanted.want_read ? POLLRDNORM : 0) |
                                                (wanted.want_write ? POLLWRNORM : 0));
        // Skipped here instead of being passed with a negative handle as the POSIX version does.
        if (events != 0 && wanted.handle != kNoSocket) {
            entries.push_back(WSAPOLLFD{socket_of(wanted.handle), events, 0});
            watched.push_back(i);
        }
    }
    // An empty set is never handed to WSAPoll; the call sleeps out the timeout instead, and a
    // negative timeout, which would mean forever, is taken as zero.
    if (entries.empty()) {
        Sleep(static_cast<DWORD>(std::max(timeout_ms, 0)));
        return WaitResult::timeout;
    }
    const int ready = WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeout_ms);
    if (ready == 0) {
        return WaitResult::timeout;
    }
    if (ready == SOCKET_ERROR) {
        error = WSAGetLastError();
        return WaitResult::error;
    }
    // k indexes the watched entries; watched[k] is that entry's place in `sockets`, which keeps
    // unwatched sockets at false.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        SocketWait& wanted = sockets[watched[k]];
        const SHORT found = entries[k].revents;
        // A hang-up or error is reported to whichever side is watched: the next
        // receive or send on it says what happened.
        const bool trouble = (found & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        wanted.readable = wanted.want_read && ((found & POLLRDNORM) != 0 || trouble);
        wanted.writable = wanted.want_write && ((found & POLLWRNORM) != 0 || trouble);
    }
    return WaitResult::ready;
}

WaitResult wait_readable(SocketHandle socket, int timeout_ms, int& error) {
    SocketWait one{socket, true, false, false, false};
    return wait_sockets({&one, 1}, timeout_ms, error);
}

SocketIo accept_connection(SocketHandle listener, SocketHandle& connection, int& error) {
    for (;;) {
        const SOCKET fd = accept(socket_of(listener), nullptr, nullptr);
        if (fd != INVALID_SOCKET) {
            // A connection that cannot be made non-blocking is closed at once and reported as
            // failed, so the server never holds a socket that could block it.
            if (!prepare_server_socket(fd)) {
                error = WSAGetLastError();
                closesocket(fd);
                return SocketIo::failed;
            }
            connection = handle_of(fd);
            return SocketIo::ok;
        }
        const int code = WSAGetLastError();
        // A client that gave up between the wait and accept is not a server failure.
        if (code == WSAECONNRESET || code == WSAEINTR) {
            continue;
        }
        if (code == WSAEWOULDBLOCK) {
            return SocketIo::would_block;
        }
        error = code;
        return SocketIo::failed;
    }
}

SocketIo receive_now(SocketHandle socket, char* buffer, std::size_t capacity, std::size_t& got,
                     int& error) {
    got = 0;
    // No flag makes this call non-waiting, unlike MSG_DONTWAIT on POSIX: it relies on the socket's
    // own non-blocking mode, so only sockets made by the listener or accept_connection qualify.
    const int n = recv(socket_of(socket), buffer, clamped(capacity), 0);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return SocketIo::ok;
    }
    if (n == 0) {
        return SocketIo::closed;
    }
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
        return SocketIo::would_block;
    }
    error = code;
    return SocketIo::failed;
}

SocketIo send_now(SocketHandle socket, const char* data, std::size_t length, std::size_t& sent,
                  int& error) {
    sent = 0;
    // As with receive_now, only the socket's non-blocking mode keeps this from waiting; a send of
    // more than 1 GiB reports at most that many bytes taken.
    const int n = send(socket_of(socket), data, clamped(length), 0);
    if (n >= 0) {
        sent = static_cast<std::size_t>(n);
        return SocketIo::ok;
    }
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
        return SocketIo::would_block;
    }
    error = code;
    return SocketIo::failed;
}

void close_socket(SocketHandle socket) {
    if (socket != kNoSocket) {
        closesocket(socket_of(socket));
    }
}

std::size_t connection_capacity() {
    // Sockets are handles here, bounded by memory rather than a descriptor
    // table, and WSAPoll takes any number; this keeps one pass cheap.
    return 1024;
}

SocketHandle connect_loopback(std::uint16_t port, int& error) {
    // A client process may never open a listener, so Winsock is started here too.
    const int started = start_winsock();
    if (started != 0) {
        error = started;
        return kNoSocket;
    }
    // Not passed to prepare_server_socket, so the socket stays blocking and connect waits for the
    // answer.
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) {
        error = WSAGetLastError();
        return kNoSocket;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = WSAGetLastError();
        closesocket(fd);
        return kNoSocket;
    }
    return handle_of(fd);
}

bool set_receive_timeout(SocketHandle socket, int timeout_ms) {
    // Winsock takes the time-out as a DWORD of milliseconds, not a timeval; 0 sets no limit.
    const DWORD limit = static_cast<DWORD>(timeout_ms);
    return setsockopt(socket_of(socket), SOL_SOCKET, SO_RCVTIMEO,
                      reinterpret_cast<const char*>(&limit), sizeof limit) == 0;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t capacity) {
    // A time-out that runs out also returns SOCKET_ERROR, so it reads as -1 like any other error.
    const int got = recv(socket_of(socket), buffer, clamped(capacity), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

bool send_all(SocketHandle socket, const char* data, std::size_t length, int& error) {
    std::size_t sent = 0;
    while (sent < length) {
        // Windows raises no SIGPIPE, so no flag is needed; each pass sends at most 1 GiB and the
        // loop continues from `sent`.
        const int wrote = send(socket_of(socket), data + sent, clamped(length - sent), 0);
        if (wrote == SOCKET_ERROR) {
            error = WSAGetLastError();
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

void shutdown_sending(SocketHandle socket) {
    // SD_SEND closes only this side's sending, as SHUT_WR does on POSIX; the result is ignored.
    shutdown(socket_of(socket), SD_SEND);
}

}  // namespace korvan::platform
