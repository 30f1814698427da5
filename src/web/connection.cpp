/*
 * Drives one client connection through its phases. Header bytes gather in received until the blank
 * line. read_request then parses them and either completes the answer or reports how many body
 * bytes are still missing, after which the body is appended piece by piece and finish moves the
 * connection to sending. receive_step, send_step and deadline_step are the entry points the server
 * calls. Each looks at phase and returns when the socket has nothing more or the phase changes. An
 * upload is dispatched only after its answer has been handed to send_step.
 */
#include "web/connection.h"

#include <algorithm>
#include <string_view>

#include "ui/journal.h"
#include "web/answers.h"
#include "web/post_dispatch.h"

namespace korvan {
namespace {

// Each read takes at most 16 KiB into a stack buffer in receive_step, so with kReadsPerStep at 8
// one step reads at most 128 KiB.
constexpr std::size_t kReadSize = 16 * 1024;
// Reads per step: a large upload moves on quickly, and other connections still
// get their turn between two steps.
constexpr int kReadsPerStep = 8;

// Clears received, request and answer as well as the socket, so nothing of the request is left in
// the record once it is closed.
void close_connection(Connection& connection) {
    platform::close_socket(connection.socket);
    connection.socket = platform::kNoSocket;
    connection.phase = Connection::Phase::closed;
    connection.received.clear();
    connection.request = web_request{};
    connection.answer.clear();
}

// The answer is ready: it goes out (as far as the socket takes it now), and an
// upload whose body is whole is processed after it, so the browser has its
// answer first and the next request sees the upload done.
void finish(Connection& connection, bool process_upload, std::uint64_t now_ms) {
    // The answer is journaled before sending, while answer still holds it; send_step clears it
    // when it closes the connection.
    post_text(json_journal, kind_json_out, connection.answer, TextEncoding::utf8);
    connection.phase = Connection::Phase::sending;
    connection.answer_ready_ms = now_ms;
    // The request is moved out and the field reset before send_step, which may close the
    // connection and clear request; the upload lives on in the local.
    web_request upload = std::move(connection.request);
    connection.request = web_request{};
    send_step(connection);
    if (process_upload && !upload.url.empty()) {
        dispatch_post(upload);
    }
}

// The body stopped short of its Content-Length: answered, never processed, so
// a truncated configuration or firmware is never loaded or flashed.
void body_cut_short(Connection& connection, std::uint64_t now_ms) {
    // No answer text is added here; finish sends whatever answer already holds, and with an empty
    // answer send_step closes at once.
    json_error("Error size query body");
    finish(connection, false, now_ms);
}

// The header block is whole (or the client ended its side after a partial one).
void begin_request(Connection& connection, std::uint64_t now_ms, const ConnectionRules& rules) {
    // clear makes the moved-from received surely empty, so it holds nothing while the body phase
    // runs.
    const std::string head = std::move(connection.received);
    connection.received.clear();
    const long missing = read_request(head.data(), head.size(), connection.answer,
                                      connection.request, rules.context);
    // Zero or less means no more body bytes are expected and the answer is written; a positive
    // value is the count of body bytes still to come.
    if (missing <= 0) {
        finish(connection, true, now_ms);
        return;
    }
    connection.phase = Connection::Phase::body;
    // Body bytes that arrived with the header block are already in request.body; their count lets
    // take_body journal only what is read afterwards.
    connection.body_with_header = connection.request.body.size();
    connection.body_missing = static_cast<std::size_t>(missing);
    // The length is bounded and comes from our own page: one allocation.
    connection.request.body.reserve(connection.body_with_header + connection.body_missing);
}

void take_body(Connection& connection, std::string_view piece, std::uint64_t now_ms) {
    // Bytes past the announced length are dropped: with 10 missing and a 16-byte piece, 10 are
    // appended and 6 ignored.
    const std::size_t used = std::min(piece.size(), connection.body_missing);
    connection.request.body.append(piece.data(), used);
    connection.body_missing -= used;
    if (connection.body_missing == 0) {
        // Journals the body from body_with_header on, which is the part read after the header
        // block.
        post_text(json_journal, kind_json_in,
                  std::string_view(connection.request.body).substr(connection.body_with_header),
                  TextEncoding::utf8);
        finish(connection, true, now_ms);
    }
}

void take_header(Connection& connection, std::string_view piece, std::uint64_t now_ms,
                 const ConnectionRules& rules) {
    const std::size_t searched = connection.received.size();
    connection.received.append(piece);
    // The blank line may straddle two pieces: look back three bytes.
    const std::size_t from = searched >= 3 ? searched - 3 : 0;
    const std::size_t end = connection.received.find("\r\n\r\n", from);
    if (end == std::string::npos) {
        // Only a header still without its end is limited; a block that ends within this piece goes
        // on to begin_request whatever its size.
        if (connection.received.size() > kMaxHeaderBytes) {
            json_error("Request header too large: " + std::to_string(connection.received.size()) +
                       " bytes without its end");
            // Cleared so the 431 status line is the only thing sent.
            connection.answer.clear();
            write_status_only(connection.answer, "431 Request Header Fields Too Large");
            finish(connection, false, now_ms);
        }
        return;
    }
    begin_request(connection, now_ms, rules);
}

// The peer closed its side: a short body is answered without processing, a connection that sent
// nothing closes silently, and a partial header is parsed as the whole request.
void end_of_stream(Connection& connection, std::uint64_t now_ms, const ConnectionRules& rules) {
    if (connection.phase == Connection::Phase::body) {
        body_cut_short(connection, now_ms);
    } else if (connection.received.empty()) {
        close_connection(connection);
    } else {
        // The client finished sending without a blank line: what it sent is
        // the whole request.
        begin_request(connection, now_ms, rules);
    }
}

}  // namespace

// The phase check at the top of each round stops reading once the previous round finished the
// request or closed the connection.
void receive_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms) {
    char buffer[kReadSize];
    for (int reads = 0; reads < kReadsPerStep; ++reads) {
        if (connection.phase != Connection::Phase::header &&
            connection.phase != Connection::Phase::body) {
            return;
        }
        std::size_t got = 0;
        int error = 0;
        switch (platform::receive_now(connection.socket, buffer, sizeof buffer, got, error)) {
            case platform::SocketIo::ok:
                // last_piece_ms feeds the body-pause deadline in next_deadline.
                connection.last_piece_ms = now_ms;
                if (connection.phase == Connection::Phase::header) {
                    take_header(connection, {buffer, got}, now_ms, rules);
                } else {
                    take_body(connection, {buffer, got}, now_ms);
                }
                break;
            case platform::SocketIo::would_block:
                return;
            case platform::SocketIo::closed:
                end_of_stream(connection, now_ms, rules);
                return;
            // A failed read during the body is answered like a short body; in the header phase the
            // connection closes with no answer.
            case platform::SocketIo::failed:
                if (connection.phase == Connection::Phase::body) {
                    body_cut_short(connection, now_ms);
                } else {
                    close_connection(connection);
                }
                return;
        }
    }
}

// Sends from answer_sent on until the socket would block; once every byte is out or a send fails,
// the connection closes, and an empty answer closes it at once.
void send_step(Connection& connection) {
    while (connection.answer_sent < connection.answer.size()) {
        std::size_t sent = 0;
        int error = 0;
        const platform::SocketIo result =
            platform::send_now(connection.socket, connection.answer.data() + connection.answer_sent,
                               connection.answer.size() - connection.answer_sent, sent, error);
        // Returning keeps the phase at sending; a later send_step goes on from answer_sent, and
        // deadline_step closes the connection if send_ms passes first.
        if (result == platform::SocketIo::would_block) {
            return;
        }
        if (result != platform::SocketIo::ok) {
            json_error("send failed with error: " + std::to_string(error));
            break;
        }
        connection.answer_sent += sent;
    }
    close_connection(connection);
}

void deadline_step(Connection& connection, const ConnectionRules& rules, std::uint64_t now_ms) {
    // The deadline depends on phase, so it is recomputed on every call instead of stored.
    if (now_ms < next_deadline(connection, rules.limits)) {
        return;
    }
    switch (connection.phase) {
        case Connection::Phase::header:
            // A connection that sent nothing before the header deadline closes without a journal
            // line; only a partial header is reported.
            if (!connection.received.empty()) {
                json_error("Request header not complete in time, connection closed");
            }
            close_connection(connection);
            break;
        case Connection::Phase::body:
            body_cut_short(connection, now_ms);
            break;
        case Connection::Phase::sending:
            json_error("Answer not taken by the client in time, connection closed");
            close_connection(connection);
            break;
        case Connection::Phase::closed:
            break;
    }
}

// Header time counts from arrival, body time ends at the earlier of the pause limit and the
// whole-request limit, and sending counts from answer_ready_ms. With arrival 1000, last piece
// 5000, body_pause_ms 3000 and request_ms 6000, min(8000, 7000) gives 7000.
std::uint64_t next_deadline(const Connection& connection, const ServerLimits& limits) {
    switch (connection.phase) {
        case Connection::Phase::header:
            return connection.arrived_ms + static_cast<std::uint64_t>(limits.header_ms);
        case Connection::Phase::body:
            return std::min(
                connection.last_piece_ms + static_cast<std::uint64_t>(limits.body_pause_ms),
                connection.arrived_ms + static_cast<std::uint64_t>(limits.request_ms));
        case Connection::Phase::sending:
            return connection.answer_ready_ms + static_cast<std::uint64_t>(limits.send_ms);
        case Connection::Phase::closed:
            break;
    }
    // A closed connection gets its arrival time, which has already passed, and deadline_step does
    // nothing for the closed phase.
    return connection.arrived_ms;
}

}  // namespace korvan
