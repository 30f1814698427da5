// End-to-end sessions: a real korvan process and a korvan-devsim process on a
// pseudo-terminal, driven over loopback HTTP exactly as the web page drives
// them. Each test owns its own pair (own lock folder, own HTTP port read from
// korvan's first output line), so tests run side by side and in any order.
//
// Everything here runs on the test's thread; waits poll with short sleeps
// against generous deadlines and never measure time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace korvan::test::e2e {

using namespace std::chrono_literals;

// Generous enough for a loaded machine running sanitizer builds.
constexpr std::chrono::milliseconds kDeadline = 60s;

struct HttpReply {
    int code = 0;  // 0: no answer at all
    std::string head;
    std::string body;
};

HttpReply parse_reply(const std::string& raw);

// The bytes of a file as the browser posts them: each byte one character
// U+0000..U+00FF, encoded in UTF-8.
std::string browser_text(std::string_view bytes);

// The text of the first "key":"text" member in a JSON answer; empty when absent.
std::string json_text(std::string_view json, std::string_view key);

// How often `needle` occurs in `text`.
std::size_t count_of(std::string_view text, std::string_view needle);

// The stand-in device as a process of its own.
class DeviceSim {
  public:
    // `options` are korvan-devsim options on top of the workdir and type N2016.
    explicit DeviceSim(const std::vector<std::string>& options = {});
    const std::string& port() const { return port_; }
    bool running() { return process_.running(); }
    // SIGTERM, then the exit status (0 for a clean end, -1 if it did not end).
    int stop();

  private:
    ChildProcess process_;
    std::string port_;
};

// The korvan program, headless, with `ports` as extra serial ports.
class Korvan {
  public:
    Korvan(const std::vector<std::string>& ports, const std::string& runtime_dir,
           const std::map<std::string, std::string>& extra_env = {});
    ~Korvan();
    Korvan(const Korvan&) = delete;
    Korvan& operator=(const Korvan&) = delete;

    std::uint16_t http_port() const { return http_port_; }
    HttpReply get(std::string_view target);
    HttpReply post(std::string_view target, std::string_view body);
    // A request written out in full (for headers of the test's own choice).
    HttpReply send(std::string_view raw_request);
    // The same, written in `parts` with a pause after each, as a browser may
    // send the header block and a large body in separate segments.
    HttpReply send_in_parts(const std::vector<std::string>& parts);
    // The text of a POST with the page's headers, up to and including the empty line.
    std::string post_head(std::string_view target, std::size_t body_length) const;
    // The API prefix "/tuning/device?id=-1&" is added in front of `query`.
    std::string api(std::string_view query) {
        return get("/tuning/device?id=-1&" + std::string(query)).body;
    }
    std::string status() { return api("statusdevice"); }
    // Polls the status report until `done` holds for it; returns the last report
    // (the test checks `done` itself, so a miss fails with the report shown).
    std::string wait_status(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds deadline = kDeadline);
    // Ends the program with the exit query (sent once); its exit status (-1: it did not end).
    int exit();
    std::string stderr_text() { return process_->stderr_text(); }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t http_port_ = 0;
    bool ended_ = false;
};

}  // namespace korvan::test::e2e
