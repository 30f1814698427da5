// One client connection of the server: its request read piece by piece until
// it is whole, then dispatched, then its answer sent piece by piece, each
// phase against its own deadline (ServerLimits). Server thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"
#include "web/request.h"
#include "web/server.h"

namespace korvan {

struct Connection {
    enum class Phase { header, body, sending, closed };

    platform::SocketHandle socket = platform::kNoSocket;
    Phase phase = Phase::header;
    std::uint64_t arrived_ms = 0;
    std::uint64_t last_piece_ms = 0;  // last bytes received
    std::uint64_t answer_ready_ms = 0;
    std::string received;              // the header block, as it arrives
    web_request request;               // an upload waiting for the rest of its body
    std::size_t body_with_header = 0;  // body bytes that came with the header block
    std::size_t body_missing = 0;
    std::string answer;
    std::size_t answer_sent = 0;
};

// Everything a connection step needs from the server.
struct ConnectionRules {
    const ServerLimits& limits;
    const RequestContext& context;
};

// Takes what the socket holds; dispatches the request once it is whole.
void receive_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms);

// Sends what the socket takes of the answer; closes when all of it is out.
void send_step(Connection& connection);

// Ends the phase whose deadline has passed.
void deadline_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms);

// When the connection's current phase runs out of time.
std::uint64_t next_deadline(const Connection& connection, const ServerLimits& limits);

}  // namespace korvan
