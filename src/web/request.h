// Reading one HTTP request once its header block is whole, and the record of a
// POST whose body is processed after its answer has gone out. Server thread only.
//
// One rule decides what is an API query: the target begins with kApiPrefix.
// Only such targets reach the GET and POST dispatchers, and only when the
// request comes from our own page; every other target is a static file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/static_files.h"

namespace korvan {

struct web_request {
    std::int32_t content_length = 0;
    std::string content_type;
    std::string url;   // set only for a POST that carries a body
    std::string body;  // may hold zero bytes
};

// What the reader needs to know about the server: the API answers only requests
// addressed to this port on the loopback host.
struct RequestContext {
    std::uint16_t port = 0;
};

constexpr std::string_view kApiPrefix = "/tuning/device?id=-1&";
constexpr std::string_view kCommandPrefix = "/tuning/device?id=-1&cmd=";

// The header block may not grow beyond this without its blank line.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// The largest body an upload may announce; a larger one is refused unread.
// Firmware and configuration files are far smaller; the bound keeps one
// upload within what the server buffers for all connections together.
constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;

bool is_api_target(std::string_view target);

// The number after "&cmd=" as atoi reads it, or -1 when the target has none.
int command_number(std::string_view target);

// Whether an API request may be answered: Host names our loopback port (once),
// Sec-Fetch-Site, when sent, is "same-origin" or "none", Origin, when sent, is
// the origin the Host names, and Referer, when sent, is a page of that origin.
bool api_request_allowed(std::string_view header_block, std::uint16_t port);

// What the server learns from reading a request besides its answer.
struct RequestNotes {
    // The request passed the site check (whatever its target): only such
    // requests count as the page being there.
    bool from_own_page = false;
    // A file answer whose bytes follow the answer text, read piece by piece.
    StreamedFile file;
};

// Parses a request whose header block is whole (read up to its blank line or
// its first NUL; body bytes that came with it follow), writes the answer (or,
// for a POST upload, the ok envelope) into `answer`, and fills `request` for an
// upload. Returns the number of body bytes still expected. With `notes`, a
// large static file is left to be streamed (notes->file) instead of read whole.
long read_request(const char* chunk, std::size_t length, std::string& answer, web_request& request,
                  const RequestContext& context, RequestNotes* notes = nullptr);

}  // namespace korvan
