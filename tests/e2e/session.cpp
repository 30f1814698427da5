/*
 * Builds the command lines for korvan and korvan-devsim, starts each as a child process and takes
 * its first stdout line: a pseudo-terminal path for the simulator, a listening address for korvan.
 * Korvan then exchanges raw HTTP/1.1 over loopback, and every path ends in parse_reply, which
 * splits the answer into code, head and body. Its life runs constructor (port read), any number of
 * requests, then exit, which sends the exit query once; the destructor calls exit only if a test
 * has not. The JSON and journal helpers are plain substring searches rather than parsers.
 */
#include "e2e/session.h"

#include <signal.h>

#include <thread>

#include "platform/socket.h"

namespace korvan::test::e2e {
namespace {

// korvan-devsim is built next to korvan.
std::string devsim_binary() {
    // KORVAN_BINARY "/b/korvan" gives "/b/korvan-devsim"; with no slash, rfind gives npos, npos +
    // 1 wraps to 0, and the bare name is returned.
    const std::string korvan = KORVAN_BINARY;
    return korvan.substr(0, korvan.rfind('/') + 1) + "korvan-devsim";
}

std::uint16_t port_of(const std::string& address_line) {
    const std::size_t colon = address_line.rfind(':');
    if (colon == std::string::npos || colon + 1 >= address_line.size()) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(address_line.substr(colon + 1)));
}

std::vector<std::string> korvan_args(const std::vector<std::string>& ports) {
    // A long idle wait: a test may pause between queries while a process ends.
    std::vector<std::string> args = {KORVAN_BINARY, "--headless",     "--no-browser",
                                     "--journal",   "--idle-timeout", "120",
                                     "--workdir",   KORVAN_SOURCE_DIR};
    // Each extra serial port becomes its own --port option.
    for (const std::string& port : ports) {
        args.push_back("--port");
        args.push_back(port);
    }
    return args;
}

std::vector<std::string> devsim_args(const std::vector<std::string>& options) {
    std::vector<std::string> args = {devsim_binary(), "--workdir", KORVAN_SOURCE_DIR, "--type",
                                     "N2016"};
    // The test's options come after the defaults on the command line.
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

}  // namespace

// Needs the "HTTP/1.1 " prefix and a blank line, otherwise code stays 0. For "HTTP/1.1 404 Not
// Found\r\nA: b\r\n\r\nx", atoi reads 404 after the first space, head keeps the last header's
// CRLF, and body is "x".
HttpReply parse_reply(const std::string& raw) {
    HttpReply reply;
    const std::size_t space = raw.find(' ');
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || space == std::string::npos || end == std::string::npos) {
        return reply;
    }
    reply.code = std::atoi(raw.c_str() + space + 1);
    reply.head = raw.substr(0, end + 2);
    reply.body = raw.substr(end + 4);
    return reply;
}

std::string browser_text(std::string_view bytes) {
    std::string text;
    // Each byte is taken as code point U+0000..U+00FF: below 0x80 it stays one byte, above it
    // becomes two, so 0xE9 gives 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

std::string json_text(std::string_view json, std::string_view key) {
    // Only string members match, since the marker ends with an opening quote; the text runs to the
    // next double quote, or to the end of json if none follows.
    const std::string marker = "\"" + std::string(key) + "\":\"";
    const std::size_t at = json.find(marker);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t from = at + marker.size();
    const std::size_t to = json.find('"', from);
    return std::string(json.substr(from, to == std::string_view::npos ? to : to - from));
}

std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    // Each search resumes after the last match, so matches never overlap: "aa" counts once in
    // "aaa".
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

DeviceSim::DeviceSim(const std::vector<std::string>& options) : process_(devsim_args(options), {}) {
    // Blocks up to kDeadline for korvan-devsim's first stdout line, the pseudo-terminal path it
    // serves.
    port_ = process_.read_stdout_line(kDeadline);
}

int DeviceSim::stop() {
    // SIGTERM goes only to a process still running; the exit status is collected either way.
    if (process_.running()) {
        ::kill(process_.pid(), SIGTERM);
    }
    return process_.wait_exit(kDeadline);
}

Korvan::Korvan(const std::vector<std::string>& ports, const std::string& runtime_dir,
               const std::map<std::string, std::string>& extra_env) {
    // std::map::insert keeps existing keys, so extra_env can add variables but cannot replace one
    // isolated_env already set.
    std::map<std::string, std::string> env = isolated_env(runtime_dir);
    env.insert(extra_env.begin(), extra_env.end());
    process_ = std::make_unique<ChildProcess>(korvan_args(ports), env);
    // Blocks until korvan prints its listening address, up to kDeadline.
    http_port_ = port_of(process_->read_stdout_line(kDeadline));
}

Korvan::~Korvan() {
    // Ends korvan only when it reported a port and has not already been ended.
    if (!ended_ && http_port_ != 0) {
        exit();
    }
}

HttpReply Korvan::send(std::string_view raw_request) {
    return parse_reply(http_exchange(http_port_, raw_request, kDeadline));
}

HttpReply Korvan::get(std::string_view target) {
    return parse_reply(http_get(http_port_, target));
}

std::string Korvan::post_head(std::string_view target, std::size_t body_length) const {
    std::string head = "POST ";
    head += target;
    // Sec-Fetch-Site same-origin and a localhost Host match what the page itself sends, so these
    // posts pass korvan's cross-site checks.
    head += " HTTP/1.1\r\nHost: localhost:" + std::to_string(http_port_) +
            "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: text/plain;charset=UTF-8"
            "\r\nContent-Length: " +
            std::to_string(body_length) + "\r\n\r\n";
    return head;
}

HttpReply Korvan::post(std::string_view target, std::string_view body) {
    return send(post_head(target, body.size()) + std::string(body));
}

HttpReply Korvan::send_in_parts(const std::vector<std::string>& parts) {
    int error = 0;
    // A failed connection returns an empty HttpReply, with code 0.
    const platform::SocketHandle fd = platform::connect_loopback(http_port_, error);
    if (fd < 0) {
        return {};
    }
    for (const std::string& part : parts) {
        platform::send_all(fd, part.data(), part.size(), error);
        // The 150 ms pause after each part makes korvan receive the parts as separate arrivals.
        std::this_thread::sleep_for(150ms);
    }
    std::string raw;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
        // Waits in 50 ms steps until the deadline; a read of 0 or less, when the peer closes, ends
        // the reply.
        if (platform::wait_readable(fd, 50, error) != platform::WaitResult::ready) {
            continue;
        }
        const long got = platform::receive_some(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(got));
    }
    platform::close_socket(fd);
    return parse_reply(raw);
}

std::string Korvan::wait_status(const std::function<bool(const std::string&)>& done,
                                std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The report is checked once before any sleep, then re-read every 50 ms until done holds or
    // the deadline passes.
    std::string report = status();
    while (!done(report) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        report = status();
    }
    return report;
}

int Korvan::exit() {
    // Once only: after the end, another test's korvan may own the port.
    if (!ended_) {
        // ended_ is set before the request, so a second call, from the destructor or a test, only
        // waits for the exit status.
        ended_ = true;
        get("/tuning/device?id=-1&exit");
    }
    return process_->wait_exit(kDeadline);
}

}  // namespace korvan::test::e2e
