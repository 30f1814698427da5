#include "web/server.h"

#include <string>

#include "core/flags.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "ui/journal.h"
#include "web/post_dispatch.h"
#include "web/request.h"

namespace korvan {
namespace {

constexpr std::size_t kChunkSize = 1400;
constexpr int kFirstChunkWaitMs = 5000;
constexpr int kBodyPauseMs = 1000;
// The idle wait is cut into slices so that a stop requested elsewhere ends the
// thread promptly instead of after the whole idle time-out.
constexpr int kStopCheckMs = 100;

std::string with_code(const char* text, int code) {
    return text + std::to_string(code);
}

int open_listener(const ServerSettings& settings, std::uint16_t& bound_port) {
    for (int attempt = 0; attempt < settings.port_attempts; ++attempt) {
        const auto port = static_cast<std::uint16_t>(settings.first_port + attempt);
        const platform::Listener listener = platform::open_loopback_listener(port);
        switch (listener.failed_step) {
            case platform::ListenStep::none:
                bound_port = port;
                return listener.fd;
            case platform::ListenStep::startup:
                json_error(with_code("WSAStartup failed: ", listener.error));
                return -1;
            case platform::ListenStep::resolve:
                json_error(with_code("getaddrinfo failed: ", listener.error));
                return -1;
            case platform::ListenStep::socket:
                json_error(with_code("Error at socket: ", listener.error));
                return -1;
            case platform::ListenStep::bind:
                json_error(with_code("bind failed with error: ", listener.error));
                break;
            case platform::ListenStep::listen:
                json_error(with_code("listen failed with error: ", listener.error));
                if (!listener.port_taken) {
                    return -1;
                }
                break;
        }
    }
    return -1;
}

void open_browser(const std::string& address) {
    const platform::BrowserLaunch launch = platform::launch_browser(address);
    if (!launch.first_failure.empty()) {
        json_error("The browser with the page not launched: error: " + launch.first_failure);
    }
    if (launch.launched) {
        json_error("The browser with the page launched: " + address);
    } else {
        json_error("The browser with the page not launched: " + address);
    }
}

enum class Arrival { connection, idle, failed };

Arrival wait_for_connection(int listener) {
    const platform::SteadyClock steady;
    const std::uint64_t start = steady.now_ms();
    for (;;) {
        const std::uint64_t limit_ms = static_cast<std::uint64_t>(idle_timeout.load()) * 1000;
        const std::uint64_t waited = steady.now_ms() - start;
        if (waited >= limit_ms) {
            return Arrival::idle;
        }
        const int slice =
            static_cast<int>(std::min<std::uint64_t>(limit_ms - waited, kStopCheckMs));
        int error = 0;
        switch (platform::wait_readable(listener, slice, error)) {
            case platform::WaitResult::ready:
                return Arrival::connection;
            case platform::WaitResult::error:
                json_error(with_code("select failed with error: ", error));
                return Arrival::failed;
            case platform::WaitResult::timeout:
                if (stop_flag) {
                    return Arrival::failed;
                }
                break;
        }
    }
}

// Reads body bytes after the first chunk until `expected` have arrived or the
// sender pauses for a second.
std::string read_body_rest(int connection, long expected) {
    std::string rest;
    char buffer[kChunkSize];
    while (static_cast<long>(rest.size()) < expected) {
        int error = 0;
        if (platform::wait_readable(connection, kBodyPauseMs, error) !=
            platform::WaitResult::ready) {
            break;
        }
        const long got = platform::receive_some(connection, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        rest.append(buffer, static_cast<std::size_t>(got));
    }
    return rest;
}

void serve_connection(int connection, const RequestContext& context) {
    platform::set_receive_timeout(connection, kFirstChunkWaitMs);
    int error = 0;
    if (platform::wait_readable(connection, kFirstChunkWaitMs, error) !=
        platform::WaitResult::ready) {
        platform::close_socket(connection);
        return;
    }
    char chunk[kChunkSize];
    const long got = platform::receive_some(connection, chunk, sizeof chunk);
    if (got < 0) {
        platform::close_socket(connection);
        return;
    }
    std::string answer;
    web_request request;
    const long expected =
        read_request(chunk, static_cast<std::size_t>(got), answer, request, context);
    if (expected > 0) {
        const std::string rest = read_body_rest(connection, expected);
        if (static_cast<long>(rest.size()) == expected) {
            request.body += rest;
            post_text(json_journal, kind_json_in, rest);
        } else {
            json_error("Error size query body");
            // A truncated configuration or firmware must never be loaded or flashed.
            request.url.clear();
        }
    }
    error = 0;
    if (!platform::send_all(connection, answer.data(), answer.size(), error)) {
        json_error(with_code("send failed with error: ", error));
    }
    post_text(json_journal, kind_json_out, answer);
    platform::close_socket(connection);
    if (!request.url.empty()) {
        dispatch_post(request);
    }
}

void serve(int listener, const RequestContext& context) {
    while (!stop_flag) {
        const Arrival arrival = wait_for_connection(listener);
        if (arrival != Arrival::connection) {
            return;
        }
        int error = 0;
        const int connection = platform::accept_connection(listener, error);
        if (connection < 0) {
            json_error(with_code("accept failed with error: ", error));
            return;
        }
        serve_connection(connection, context);
    }
}

}  // namespace

std::string page_address(std::uint16_t port) {
    return "http://localhost:" + std::to_string(port);
}

int server_thread_main(const ServerSettings& settings) {
    std::uint16_t port = 0;
    const int listener = open_listener(settings, port);
    if (listener < 0) {
        stop_flag = true;
        return 1;
    }
    if (settings.on_bound) {
        settings.on_bound(port);
    }
    // Listening before the browser starts, so its first request cannot be refused.
    if (settings.launch_browser) {
        open_browser(page_address(port));
    }
    serve(listener, RequestContext{port});
    stop_flag = true;
    platform::close_socket(listener);
    return 0;
}

}  // namespace korvan
