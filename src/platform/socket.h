// TCP sockets for the loopback HTTP server and for local clients (tools,
// tests). A socket is an opaque handle; error values are the system's socket
// error numbers (errno; on Windows the Winsock codes), which the server puts
// into its journal messages. On Windows, Winsock 2.2 is started on first use
// and cleaned up at exit.
//
// The server side never blocks: the listener and every accepted connection
// are non-blocking, and one wait watches all of them at once. The client side
// (connect_loopback, send_all, receive_some) blocks as plain sockets do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvan::platform {

// Wide enough for a descriptor here and a SOCKET handle on Windows.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Which step of opening a listener failed.
enum class ListenStep { none, startup, resolve, socket, bind, listen };

struct Listener {
    SocketHandle handle = kNoSocket;
    ListenStep failed_step = ListenStep::none;
    // socket error, or the function's own result for the startup (Winsock) and
    // resolve steps
    int error = 0;
    // The port is in use: another socket bound it first, or (both having set
    // SO_REUSEADDR) started listening on it between our bind and listen.
    bool port_taken = false;
};

// Binds a non-blocking TCP socket to 127.0.0.1:port and listens on it.
// SO_REUSEADDR is set on Linux (a restart finds its port free at once); on
// Windows, where that option would let another socket share the port,
// SO_EXCLUSIVEADDRUSE instead.
Listener open_loopback_listener(std::uint16_t port);

enum class WaitResult { ready, timeout, error };

// One socket of a wait over several: what to watch for, and what was found.
struct SocketWait {
    SocketHandle handle = kNoSocket;
    bool want_read = false;
    bool want_write = false;
    // Set by the wait: a read (or accept) will not block: data, a connection,
    // the end of the stream or an error is there to be taken.
    bool readable = false;
    // Set by the wait: a send will take at least one byte, or report an error.
    bool writable = false;
};

// Waits until one of `sockets` is ready as asked, at most `timeout_ms`.
WaitResult wait_sockets(std::span<SocketWait> sockets, int timeout_ms, int& error);

// Waits until one socket is readable (client side).
WaitResult wait_readable(SocketHandle socket, int timeout_ms, int& error);

// Outcome of one non-blocking step.
enum class SocketIo { ok, would_block, closed, failed };

// Takes one pending connection off the listener, made non-blocking;
// would_block when none is pending.
SocketIo accept_connection(SocketHandle listener, SocketHandle& connection, int& error);

// One receive that never waits: ok with `got` > 0, closed at the end of the
// stream, would_block when nothing is there yet.
SocketIo receive_now(SocketHandle socket, char* buffer, std::size_t capacity, std::size_t& got,
                     int& error);

// One send that never waits: ok with `sent` bytes taken (maybe fewer than
// `length`), would_block when none could be.
SocketIo send_now(SocketHandle socket, const char* data, std::size_t length, std::size_t& sent,
                  int& error);

void close_socket(SocketHandle socket);

// How many client connections the server may hold open at once: the process's
// descriptor limit less a reserve for the port, files and the listener itself.
std::size_t connection_capacity();

// Client side: a blocking connection to 127.0.0.1:port, or kNoSocket.
SocketHandle connect_loopback(std::uint16_t port, int& error);

bool set_receive_timeout(SocketHandle socket, int timeout_ms);

// One blocking receive; returns the byte count, 0 when the peer closed, -1 on error.
long receive_some(SocketHandle socket, char* buffer, std::size_t capacity);

// Sends everything on a blocking socket (retrying short writes, never raising
// SIGPIPE); false with `error` set on failure.
bool send_all(SocketHandle socket, const char* data, std::size_t length, int& error);

// Closes the sending direction only; the peer reads the end of the stream
// while this side can still read its answer.
void shutdown_sending(SocketHandle socket);

}  // namespace korvan::platform
