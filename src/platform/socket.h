// TCP sockets for the loopback HTTP server. Error values are the system's error
// numbers (errno; on Windows the Winsock codes), which the server puts into its
// journal messages. On Windows a socket handle is carried in the int (socket
// handles are kernel handles, whose significant bits fit in 32), and Winsock
// 2.2 is started on first use and cleaned up at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvan::platform {

// Which step of opening a listener failed.
enum class ListenStep { none, startup, resolve, socket, bind, listen };

struct Listener {
    int fd = -1;
    ListenStep failed_step = ListenStep::none;
    // errno, or the function's own result for the startup and resolve steps
    int error = 0;
    // The port is in use: another socket bound it first, or (both having set
    // SO_REUSEADDR) started listening on it between our bind and listen.
    bool port_taken = false;
};

// Binds a TCP socket to 127.0.0.1:port and listens on it. SO_REUSEADDR is set
// on Linux (a restart finds its port free at once); on Windows, where that
// option would let another socket share the port, SO_EXCLUSIVEADDRUSE instead.
Listener open_loopback_listener(std::uint16_t port);

enum class WaitResult { ready, timeout, error };

// Waits until `fd` is readable (or has a pending connection).
WaitResult wait_readable(int fd, int timeout_ms, int& error);

// Returns the new connection, or -1 with `error` set.
int accept_connection(int listener, int& error);

bool set_receive_timeout(int fd, int timeout_ms);

// One recv; returns the byte count, 0 when the peer closed, -1 on error.
long receive_some(int fd, char* buffer, std::size_t capacity);

// Sends everything (retrying short writes, never raising SIGPIPE); false with
// `error` set on failure.
bool send_all(int fd, const char* data, std::size_t length, int& error);

void close_socket(int fd);

// Client side, for local tools and tests: a connection to 127.0.0.1:port.
int connect_loopback(std::uint16_t port, int& error);

}  // namespace korvan::platform
