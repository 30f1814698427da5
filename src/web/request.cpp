/*
 * Parses one HTTP request whose header block is complete and writes its answer. Every request is
 * logged to the JSON journal. API targets must pass the loopback site check before a dispatcher
 * sees them, and other GET targets are served as static files. A POST API query gets an immediate
 * answer: a configuration download, an error, a refusal or the ok envelope. For an upload, the
 * body bytes already read go into `request`, and the count still missing is returned for the
 * caller to read.
 */
#include "web/request.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "ui/journal.h"
#include "web/answers.h"
#include "web/get_dispatch.h"
#include "web/post_dispatch.h"
#include "web/static_files.h"

namespace korvan {
namespace {

struct SplitChunk {
    std::vector<std::string_view> lines;
    std::size_t header_length = 0;  // just past the empty line's CR LF; 0 when none
};

// Splits at every CR LF, including those in a body that came along, and a tail without one becomes
// the last line. For "GET / HTTP/1.1\r\nHost: x\r\n\r\nab" the lines are the request line, "Host:
// x", "" and "ab". The empty line starts at offset 25, which gives header_length 27.
SplitChunk split_lines(std::string_view chunk) {
    SplitChunk split;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos + 1 < chunk.size()) {
        if (chunk[pos] == '\r' && chunk[pos + 1] == '\n') {
            split.lines.push_back(chunk.substr(start, pos - start));
            // Only the first empty line ends the header; later empty lines in the body leave it
            // unchanged.
            if (pos == start && split.header_length == 0) {
                split.header_length = pos + 2;
            }
            pos += 2;
            start = pos;
        } else {
            ++pos;
        }
    }
    if (start < chunk.size()) {
        split.lines.push_back(chunk.substr(start));
    }
    return split;
}

// Each single space separates tokens, so two spaces in a row give an empty token, and only one
// trailing empty token is dropped.
std::vector<std::string_view> split_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            tokens.push_back(line.substr(start));
            break;
        }
        tokens.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    if (!tokens.empty() && tokens.back().empty()) {
        tokens.pop_back();
    }
    return tokens;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Calls `visit(name, value)` for each "Name: value" line of the header block
// (the lines after the request line, up to the first empty one).
template <typename Visit>
void for_each_header(std::string_view header_block, Visit visit) {
    // The first line is the request line, so the loop starts at the second. A line without a colon
    // is skipped, and only the value is trimmed; the name keeps any blanks.
    const SplitChunk split = split_lines(header_block);
    for (std::size_t i = 1; i < split.lines.size(); ++i) {
        const std::string_view line = split.lines[i];
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            visit(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
    }
}

bool refuse_foreign_api_request(std::string_view target, std::string_view header_block,
                                const RequestContext& context, std::string& answer) {
    // On refusal the target is journaled and answered as not found. Returning true tells the
    // caller that the answer is already written.
    if (api_request_allowed(header_block, context.port)) {
        return false;
    }
    std::string message = "Refused request from another site or host: ";
    message += target;
    json_error(message);
    write_not_found(answer);
    return true;
}

// The Content-Length value as a count: digits after optional blanks, as atoi
// reads them, 0 for none or a sign; large values saturate above the limit
// instead of wrapping.
std::uint64_t body_length(std::string_view value) {
    std::size_t at = 0;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) {
        ++at;
    }
    std::uint64_t length = 0;
    // Saturating at kMaxBodyBytes + 1 keeps each multiplication far from overflow while staying
    // above the limit. So "99999999999999999999" reads as the limit plus one and is refused.
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        length = std::min<std::uint64_t>(length * 10 + static_cast<std::uint64_t>(value[at] - '0'),
                                         std::uint64_t{kMaxBodyBytes} + 1);
    }
    return length;
}

}  // namespace

bool is_api_target(std::string_view target) {
    return target.starts_with(kApiPrefix);
}

int command_number(std::string_view target) {
    // The prefix is searched for anywhere in the target. Without it the result is -1, which is
    // below every command number.
    const std::size_t at = target.find(kCommandPrefix);
    if (at == std::string_view::npos) {
        return -1;
    }
    return atoi_like(target.substr(at + kCommandPrefix.size()));
}

bool api_request_allowed(std::string_view header_block, std::uint16_t port) {
    const std::string port_text = std::to_string(port);
    int hosts = 0;
    std::string_view host;
    bool foreign = false;
    std::vector<std::string_view> origins;
    // Header names match in any letter case. Each Host is counted so that exactly one can be
    // required below, and every Origin is kept.
    for_each_header(header_block, [&](std::string_view name, std::string_view value) {
        if (equals_ignoring_case(name, "Host")) {
            ++hosts;
            host = value;
        } else if (equals_ignoring_case(name, "Origin")) {
            origins.push_back(value);
        } else if (equals_ignoring_case(name, "Sec-Fetch-Site")) {
            // A page on another port of this machine is "same-site": refused too.
            foreign = foreign || !(equals_ignoring_case(value, "same-origin") ||
                                   equals_ignoring_case(value, "none"));
        }
    });
    // The Host value must match exactly, port included. With port 8080, "localhost:8080" passes,
    // while "LOCALHOST:8080" and "localhost" do not.
    if (hosts != 1 || foreign ||
        (host != "localhost:" + port_text && host != "127.0.0.1:" + port_text)) {
        return false;
    }
    const std::string own_origin = "http://" + std::string(host);
    return std::all_of(origins.begin(), origins.end(),
                       [&](std::string_view origin) { return origin == own_origin; });
}

long read_request(const char* chunk, std::size_t length, std::string& answer, web_request& request,
                  const RequestContext& context) {
    answer.clear();
    // The text stops at the first NUL, so header parsing never sees binary body bytes; the body is
    // cut from the raw chunk further down.
    const std::size_t text_length = strnlen(chunk, length);
    const std::string_view text(chunk, text_length);
    const SplitChunk split = split_lines(text);
    if (split.lines.empty()) {
        write_not_found(answer);
        return 0;
    }
    const std::vector<std::string_view> tokens = split_tokens(split.lines.front());
    // Logged before the request line is checked, so malformed requests also appear in the journal.
    post_text(json_journal, kind_json_in, text, TextEncoding::utf8);
    if (tokens.size() < 3) {
        write_not_found(answer);
        return 0;
    }
    const std::string_view method = tokens[0];
    const std::string_view target = tokens[1];
    const std::string_view header_block =
        split.header_length != 0 ? text.substr(0, split.header_length) : text;
    if (method == "GET") {
        if (!is_api_target(target)) {
            answer_static_or_unknown(target, answer);
        } else if (!refuse_foreign_api_request(target, header_block, context, answer)) {
            dispatch_get(target, answer);
        }
        return 0;
    }
    if (method != "POST") {
        write_not_found(answer);
        return 0;
    }
    if (!is_api_target(target)) {
        // No POST handler serves anything else; the body is not read.
        json_error("POST UNKNOWN QUERY: " + std::string(target));
        write_not_found(answer);
        return 0;
    }
    if (refuse_foreign_api_request(target, header_block, context, answer)) {
        return 0;
    }
    const int number = command_number(target);
    if (number == 2 || number == 3) {
        write_configuration_download(answer, number == 3);
        return 0;
    }
    // A target with no command number, or with 4, 6, 71 or 73, may carry an upload. Any other
    // command gets an error, and its body is not read here.
    if (!(number < 1 || number == 4 || number == 6 || number == 71 || number == 73)) {
        write_error(answer);
        return 0;
    }
    std::uint64_t announced = 0;
    for_each_header(header_block, [&](std::string_view name, std::string_view value) {
        if (equals_ignoring_case(name, "Content-Length")) {
            announced = body_length(value);
        } else if (equals_ignoring_case(name, "Content-Type")) {
            // A later header of the same name overrides an earlier one. The type is stored with a
            // leading space.
            request.content_type = std::string(" ").append(value);
        }
    });
    if (announced > kMaxBodyBytes) {
        json_error("Request body too large: " + std::to_string(announced) + " bytes for " +
                   std::string(target));
        write_status_only(answer, "413 Payload Too Large");
        request.content_type.clear();
        return 0;
    }
    request.url = target;
    request.content_length = static_cast<std::int32_t>(announced);
    // The body is taken from the bytes, not the text: it may hold NULs. Bytes
    // beyond the announced length are not part of it.
    // Without a blank line nothing after the request line is body.
    const std::size_t body_start = split.header_length != 0 ? split.header_length : length;
    // For example, announcing 100 with 40 body bytes after the header gives a 40-byte body and a
    // return value of 60.
    request.body.assign(chunk + body_start, std::min<std::size_t>(length - body_start, announced));
    write_ok(answer);
    return static_cast<long>(announced - request.body.size());
}

}  // namespace korvan
