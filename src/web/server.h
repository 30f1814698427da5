// The server thread: a minimal HTTP/1.1 server on 127.0.0.1 that serves the web
// application and its API one connection at a time (one request, one answer,
// close). It keeps the program alive: when no connection arrives within
// idle_timeout seconds it ends and sets stop_flag, which ends the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvan {

struct ServerSettings {
    std::uint16_t first_port = 8080;
    int port_attempts = 20;
    bool launch_browser = true;
    // Called once with the bound port, before the first connection is served.
    std::function<void(std::uint16_t)> on_bound;
};

// Runs set-up and the serving loop; sets stop_flag whenever it ends. Returns 1
// when set-up failed, 0 after the serving loop.
int server_thread_main(const ServerSettings& settings);

// The page address for a port: "http://localhost:PORT".
std::string page_address(std::uint16_t port);

}  // namespace korvan
