// One client connection of the server: its request read piece by piece until
// it is whole, then dispatched, then its answer sent piece by piece (a large
// file read as the client takes it), each phase against its own deadline
// (ServerLimits). Every byte a connection holds is counted in the server's one
// BufferBudget. Server thread only.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/socket.h"
#include "web/request.h"
#include "web/server.h"

namespace korvan {

// Bytes held by all connections together: header blocks as they arrive, the
// bodies of admitted uploads (by their announced length), answers not yet sent.
struct BufferBudget {
    std::size_t limit = 0;
    std::size_t used = 0;
};

struct Connection {
    enum class Phase { header, body, sending, closed };

    platform::SocketHandle socket = platform::kNoSocket;
    Phase phase = Phase::header;
    std::uint64_t arrived_ms = 0;
    std::uint64_t last_piece_ms = 0;  // last bytes received
    std::uint64_t last_byte_ms = 0;   // last bytes received or sent
    std::uint64_t answer_ready_ms = 0;
    bool from_own_page = false;        // its request passed the site check
    std::size_t held = 0;              // bytes counted in the budget
    std::string received;              // the header block, as it arrives
    web_request request;               // an upload waiting for the rest of its body
    std::size_t body_with_header = 0;  // body bytes that came with the header block
    std::size_t body_missing = 0;
    std::string answer;
    std::size_t answer_sent = 0;
    std::ifstream file;  // the rest of a streamed file answer
    std::uint64_t file_left = 0;
};

// Everything a connection step needs from the server.
struct ConnectionRules {
    const ServerLimits& limits;
    const RequestContext& context;
    BufferBudget& budget;
};

// Takes what the socket holds; dispatches the request once it is whole.
void receive_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms);

// Sends what the socket takes of the answer; closes when all of it is out.
void send_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms);

// Ends the phase whose deadline has passed.
void deadline_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms);

// Closes the connection at once, whatever its phase, and gives back what it held.
void close_connection(Connection& connection, BufferBudget& budget);

// When the connection's current phase runs out of time.
std::uint64_t next_deadline(const Connection& connection, const ServerLimits& limits);

}  // namespace korvan
