// The server thread: a minimal HTTP/1.1 server on 127.0.0.1 that serves the web
// application and its API (one request per connection, one answer, close). It
// reads several connections at once, each against its own deadlines and size
// bounds, and hands complete requests to the dispatchers one at a time in the
// order they became complete, so no client can hold up another while the
// device side still sees one request at a time. It keeps the program alive:
// when no connection arrives within idle_timeout seconds it ends and sets
// stop_flag, which ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvan {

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
    // Connections read at once; more wait in the listener's backlog.
    std::size_t connections = 64;
};

struct ServerSettings {
    std::uint16_t first_port = 8080;
    int port_attempts = 20;
    bool launch_browser = true;
    ServerLimits limits;
    // Called once with the bound port, before the first connection is served.
    std::function<void(std::uint16_t)> on_bound;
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
