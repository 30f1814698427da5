#include "web/server.h"

#include <algorithm>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "device/transfer_outcomes.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "ui/journal.h"
#include "web/connection.h"
#include "web/request.h"

namespace korvan {
namespace {

// The wait is cut into slices so that a stop requested elsewhere ends the
// thread promptly instead of after the whole idle time-out.
constexpr int kStopCheckMs = 100;

std::string with_code(const char* text, int code) {
    return text + std::to_string(code);
}

platform::SocketHandle open_listener(const ServerSettings& settings, std::uint16_t& bound_port) {
    for (int attempt = 0; attempt < settings.port_attempts; ++attempt) {
        const auto port = static_cast<std::uint16_t>(settings.first_port + attempt);
        const platform::Listener listener = platform::open_loopback_listener(port);
        switch (listener.failed_step) {
            case platform::ListenStep::none:
                bound_port = port;
                return listener.handle;
            case platform::ListenStep::startup:
                json_error(with_code("WSAStartup failed: ", listener.error));
                return platform::kNoSocket;
            case platform::ListenStep::resolve:
                json_error(with_code("getaddrinfo failed: ", listener.error));
                return platform::kNoSocket;
            case platform::ListenStep::socket:
                json_error(with_code("Error at socket: ", listener.error));
                return platform::kNoSocket;
            case platform::ListenStep::bind:
                json_error(with_code("bind failed with error: ", listener.error));
                break;
            case platform::ListenStep::listen:
                json_error(with_code("listen failed with error: ", listener.error));
                if (!listener.port_taken) {
                    return platform::kNoSocket;
                }
                break;
        }
    }
    return platform::kNoSocket;
}

// True when a browser was opened on `address`.
bool open_browser(const std::string& address) {
    const platform::BrowserLaunch launch = platform::launch_browser(address);
    if (!launch.first_failure.empty()) {
        json_error("The browser with the page not launched: error: " + launch.first_failure);
    }
    if (launch.launched) {
        json_error("The browser with the page launched: " + address);
    } else {
        json_error("The browser with the page not launched: " + address);
    }
    return launch.launched;
}

// A firmware upload or a configuration transfer the device is busy with.
bool device_busy() {
    return transfer_running(Transfer::upload) || transfer_running(Transfer::config_write) ||
           transfer_running(Transfer::config_read);
}

// The serving loop's state: the listener and the open connections, oldest first.
class ConnectionSet {
  public:
    ConnectionSet(platform::SocketHandle listener, const ServerLimits& limits,
                  const RequestContext& context, platform::Clock& clock)
        : listener_(listener),
          limits_(limits),
          context_(context),
          clock_(clock),
          capacity_(limits.connections != 0 ? limits.connections
                                            : platform::connection_capacity()) {
        budget_.limit = limits.buffer_budget;
    }

    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;

    ~ConnectionSet() {
        for (Connection& connection : connections_) {
            platform::close_socket(connection.socket);
        }
    }

    // Runs until the page is gone, a stop, or a failure of the listener.
    void serve() {
        last_page_ms_ = clock_.now_ms();
        while (!stop_flag) {
            const std::uint64_t now = clock_.now_ms();
            const std::uint64_t idle_ms = static_cast<std::uint64_t>(idle_timeout.load()) * 1000;
            if (page_gone(now, idle_ms)) {
                return;
            }
            if (!wait(wait_ms(now, last_page_ms_ + idle_ms))) {
                return;
            }
            const std::uint64_t after = clock_.now_ms();
            if (listener_ready_ && !accept_all(after)) {
                return;
            }
            step_all(after);
        }
    }

  private:
    // Only requests that passed the site check show that the page is there; a
    // refused one from another site must not keep the program running.
    bool page_gone(std::uint64_t now, std::uint64_t idle_ms) const {
        const std::uint64_t quiet = now - std::min(now, last_page_ms_);
        if (quiet < idle_ms) {
            return false;
        }
        return !(device_busy() && quiet < kBusyKeepAliveMs);
    }

    // How long the next wait may last: to the nearest deadline, at most a slice.
    // An idle end already past (a busy device keeps the program) bounds nothing.
    int wait_ms(std::uint64_t now, std::uint64_t idle_end) const {
        std::uint64_t until = now + kStopCheckMs;
        if (idle_end > now) {
            until = std::min(until, idle_end);
        }
        for (const Connection& connection : connections_) {
            until = std::min(until, next_deadline(connection, limits_));
        }
        return until > now ? static_cast<int>(until - now) : 0;
    }

    bool wait(int timeout_ms) {
        waits_.clear();
        // Always watched: a full table makes room instead of leaving new
        // connections (the page's next poll) in the backlog.
        waits_.push_back({listener_, true, false, false, false});
        for (const Connection& connection : connections_) {
            const bool sending = connection.phase == Connection::Phase::sending;
            waits_.push_back({connection.socket, !sending, sending, false, false});
        }
        int error = 0;
        listener_ready_ = false;
        const platform::WaitResult result = platform::wait_sockets(waits_, timeout_ms, error);
        if (result == platform::WaitResult::error) {
            json_error(with_code("select failed with error: ", error));
            return false;
        }
        listener_ready_ = result == platform::WaitResult::ready && waits_.front().readable;
        return true;
    }

    // Closes the connection whose last byte, either way, is oldest.
    void make_room(std::uint64_t now) {
        Connection* oldest = nullptr;
        for (Connection& connection : connections_) {
            if (connection.phase != Connection::Phase::closed &&
                (oldest == nullptr || connection.last_byte_ms < oldest->last_byte_ms)) {
                oldest = &connection;
            }
        }
        if (oldest == nullptr) {
            return;
        }
        json_error("Connection table full (" + std::to_string(capacity_) +
                   "): closed the connection silent for " +
                   std::to_string(now - std::min(now, oldest->last_byte_ms)) + " ms");
        close_connection(*oldest, budget_);
        --open_;
    }

    bool accept_all(std::uint64_t now) {
        // At most a table's worth per pass: clients that reconnect as fast as
        // they are closed still leave time for the others.
        for (std::size_t taken = 0; taken < capacity_; ++taken) {
            platform::SocketHandle socket = platform::kNoSocket;
            int error = 0;
            switch (platform::accept_connection(listener_, socket, error)) {
                case platform::SocketIo::ok: {
                    if (open_ >= capacity_) {
                        make_room(now);
                    }
                    Connection& connection = connections_.emplace_back();
                    connection.socket = socket;
                    connection.arrived_ms = now;
                    connection.last_piece_ms = now;
                    connection.last_byte_ms = now;
                    ++open_;
                    break;
                }
                case platform::SocketIo::would_block:
                case platform::SocketIo::closed:
                    return true;
                case platform::SocketIo::failed:
                    json_error(with_code("accept failed with error: ", error));
                    return false;
            }
        }
        return true;
    }

    // Each connection in arrival order: what the wait found for it, then its
    // deadline. Connections accepted just now are read on the next pass.
    void step_all(std::uint64_t now) {
        const ConnectionRules rules{limits_, context_, budget_};
        std::size_t index = 1;
        for (Connection& connection : connections_) {
            if (index < waits_.size() && connection.socket != platform::kNoSocket &&
                waits_[index].handle == connection.socket) {
                if (waits_[index].readable) {
                    receive_step(connection, rules, now);
                } else if (waits_[index].writable) {
                    send_step(connection, rules, now);
                }
            }
            ++index;
            deadline_step(connection, rules, now);
            // Being read or answered counts as the page's activity.
            if (connection.from_own_page) {
                last_page_ms_ = now;
            }
            if (stop_flag) {
                break;
            }
        }
        connections_.remove_if(
            [](const Connection& each) { return each.phase == Connection::Phase::closed; });
        open_ = connections_.size();
    }

    platform::SocketHandle listener_;
    const ServerLimits& limits_;
    const RequestContext& context_;
    platform::Clock& clock_;
    const std::size_t capacity_;
    BufferBudget budget_;
    std::list<Connection> connections_;
    std::size_t open_ = 0;  // connections not closed yet
    std::vector<platform::SocketWait> waits_;
    bool listener_ready_ = false;
    std::uint64_t last_page_ms_ = 0;
};

}  // namespace

std::string page_address(std::uint16_t port) {
    return "http://localhost:" + std::to_string(port);
}

bool is_page_address(std::string_view address) {
    const ServerSettings scanned;
    for (const std::string_view host : {"http://localhost:", "http://127.0.0.1:"}) {
        if (!address.starts_with(host)) {
            continue;
        }
        const std::string_view digits = address.substr(host.size());
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        const int port = std::stoi(std::string(digits));
        return port >= scanned.first_port && port < scanned.first_port + scanned.port_attempts;
    }
    return false;
}

int server_thread_main(const ServerSettings& settings) {
    std::uint16_t port = 0;
    const platform::SocketHandle listener = open_listener(settings, port);
    if (listener == platform::kNoSocket) {
        stop_flag = true;
        return 1;
    }
    if (settings.on_bound) {
        settings.on_bound(port);
    }
    // Listening before the browser starts, so its first request cannot be
    // refused; started beside the loop, which must not wait for its verdict.
    std::thread browser;
    if (settings.launch_browser) {
        browser = std::thread([address = page_address(port), failed = settings.on_browser_failed] {
            if (!open_browser(address) && failed) {
                failed(address);
            }
        });
    }
    const RequestContext context{port};
    platform::SteadyClock steady;
    {
        ConnectionSet connections(listener, settings.limits, context,
                                  settings.clock != nullptr ? *settings.clock : steady);
        connections.serve();
    }
    if (browser.joinable()) {
        browser.join();
    }
    stop_flag = true;
    platform::close_socket(listener);
    return 0;
}

}  // namespace korvan
