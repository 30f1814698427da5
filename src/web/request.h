// Reading one HTTP request from the first chunk the server received, and the
// record of a POST whose body is processed after the connection has closed.
// Server thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The number after "&cmd=" as atoi reads it, or -1 when the target has none.
int command_number(std::string_view target);

// Whether an API request may be answered: Host names our loopback port, and the
// browser did not mark the request as coming from another site.
bool api_request_allowed(std::string_view header_block, std::uint16_t port);

// Parses the first chunk (up to its length or its first NUL), writes the answer
// (or, for a POST upload, the ok envelope) into `answer`, and fills `request`
// for a POST with a body. Returns the number of body bytes still expected.
long read_request(const char* chunk, std::size_t length, std::string& answer, web_request& request,
                  const RequestContext& context);

}  // namespace korvan
