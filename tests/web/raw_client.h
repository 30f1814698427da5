// A client connection a test holds open over real loopback: it may send
// nothing, trickle, or never read its answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace korvan::test {

class RawClient {
  public:
    explicit RawClient(std::uint16_t port) {
        int error = 0;
        socket_ = platform::connect_loopback(port, error);
    }
    ~RawClient() { platform::close_socket(socket_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return socket_ != platform::kNoSocket; }

    // Closes the connection now (a client that gives up).
    void close() {
        platform::close_socket(socket_);
        socket_ = platform::kNoSocket;
    }

    void send(std::string_view bytes) {
        int error = 0;
        platform::send_all(socket_, bytes.data(), bytes.size(), error);
    }

    // Everything received until the server closes, or until `timeout`;
    // `closed` tells which.
    std::string read_to_end(std::chrono::milliseconds timeout, bool& closed) {
        std::string reply;
        closed = false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            int error = 0;
            if (platform::wait_readable(socket_, 50, error) != platform::WaitResult::ready) {
                continue;
            }
            const long got = platform::receive_some(socket_, buffer, sizeof buffer);
            if (got <= 0) {
                closed = true;
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        return reply;
    }

  private:
    platform::SocketHandle socket_ = platform::kNoSocket;
};

}  // namespace korvan::test
