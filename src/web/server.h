// The server thread: a minimal HTTP/1.1 server on 127.0.0.1 that serves the web
// application and its API (one request per connection, one answer, close). It
// reads several connections at once, each against its own deadlines and size
// bounds, and hands complete requests to the dispatchers one at a time in the
// order they became complete, so no client can hold up another while the
// device side still sees one request at a time. The listener is always
// watched: with the connection table full, the connection silent longest is
// closed to make room. It keeps the program alive while the page is there:
// when no request that passed the site check arrives within idle_timeout
// seconds (or, while the device is busy with a firmware upload or a
// configuration transfer, within kBusyKeepAliveMs) it ends and sets
// stop_flag, which ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korvan {

// The longest a running firmware upload or configuration transfer keeps the
// program alive after the page's last request: closing the page mid-flash must
// not cut the flash, but a page gone for good must not keep Korvan for ever.
constexpr std::uint64_t kBusyKeepAliveMs = 10 * 60 * 1000;

// What one connection may take from the server. Tests shorten the times.
struct ServerLimits {
    // The whole header block, from the connection's arrival; a connection that
    // sends nothing in this time is closed without an answer.
    int header_ms = 5000;
    // The longest pause between two pieces of a body.
    int body_pause_ms = 1000;
    // The whole request, header and body, from the connection's arrival.
    int request_ms = 60000;
    // Sending the whole answer, from the moment it is ready.
    int send_ms = 30000;
    // Connections held at once; 0: as many as the descriptor limit allows
    // (platform::connection_capacity). One more closes the one silent longest.
    std::size_t connections = 0;
    // Bytes all connections may hold together (headers, admitted bodies,
    // answers not yet sent), and the part of it that bodies may never take.
    std::size_t buffer_budget = 40 * 1024 * 1024;
    std::size_t small_request_reserve = 8 * 1024 * 1024;
};

struct ServerSettings {
    std::uint16_t first_port = 8080;
    int port_attempts = 20;
    bool launch_browser = true;
    ServerLimits limits;
    // Called once with the bound port, before the first connection is served.
    std::function<void(std::uint16_t)> on_bound;
    // Called (from another thread) when no browser could be opened on `address`.
    std::function<void(const std::string& address)> on_browser_failed;
    // The clock deadlines and the idle time-out are measured on; nullptr: the
    // steady clock. Tests drive a TestClock.
    platform::Clock* clock = nullptr;
};

// Runs set-up and the serving loop; sets stop_flag whenever it ends. Returns 1
// when set-up failed, 0 after the serving loop.
int server_thread_main(const ServerSettings& settings);

// The page address for a port: "http://localhost:PORT".
std::string page_address(std::uint16_t port);

// Whether `address` is a page address this program could have served:
// "http://localhost:PORT" or "http://127.0.0.1:PORT" with PORT one of the
// ports the server tries (8080 to 8099), and nothing else.
bool is_page_address(std::string_view address);

}  // namespace korvan
