// The server against hostile and careless clients, over real loopback
// sockets: API targets only by the one rule and only from our own page,
// whole headers however they arrive, bounded bodies, clients that stall or
// never read, and links that lead out of the web folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/files.h"
#include "device/device_state.h"
#include "link/packet_queue.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"
#include "platform/socket.h"
#include "web/drive_list.h"
#include "web/in_process_server.h"
#include "web/raw_client.h"
#include "web/request.h"

namespace korvan::test {
namespace {

using namespace std::chrono_literals;

// The exact bytes every refused request and unknown path must match here: status line, Connection:
// close, and no body.
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
// The version answer's body; the tests look for it inside the whole answer rather than comparing
// the answer byte for byte.
const std::string kVersion = R"({ "result":{"version":"5.2.38","core":"win2"} })";
// The success envelope of the device API; it is searched for inside answers whose headers are not
// compared.
const std::string kOkBody = R"({"result":"ok","description":""})";

// Adds a reset device session, empty command and block queues, and a journal reader that remembers
// every line it has drained.
class ServerHardening : public InProcessServer {
  protected:
    void SetUp() override {
        InProcessServer::SetUp();
        // Each test starts from a reset session and empty queues, so the emptiness checks below
        // see only what that test's own requests queued.
        reset_session(device);
        command_queue.clear();
        block_queue.clear();
    }
    void TearDown() override {
        // Cleared again after the base teardown, so nothing this test queued is left for the next
        // one.
        InProcessServer::TearDown();
        command_queue.clear();
        block_queue.clear();
    }

    // The Host value our own page sends, naming the port the server actually bound.
    std::string host() const { return "localhost:" + std::to_string(port_); }

    // Waits until the web error journal has shown `line` (all lines seen so
    // far are kept in seen_).
    bool journal_shows(const std::string& line, std::chrono::seconds bound = 20s) {
        // take_json_errors hands each line out once, so lines are moved into seen_; a later call
        // looking for another line still finds a line drained by an earlier call.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            for (std::string& each : take_json_errors()) {
                seen_.push_back(std::move(each));
            }
            if (has_line(seen_, line)) {
                return true;
            }
            // The deadline is checked only after a look, so a zero bound still inspects the
            // journal once; the absence checks below rely on that.
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Polls every 20 ms, because the server thread posts its lines on its own schedule.
            std::this_thread::sleep_for(20ms);
        }
    }

    std::vector<std::string> seen_;
};

// What a browser adds to a request that another site's page makes.
std::string cross_site_headers() {
    // Host, Origin and Sec-Fetch-Site all name another site, with the no-cors mode of an image or
    // a plain form.
    return "Host: attacker.example\r\nOrigin: https://attacker.example\r\n"
           "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n";
}

// An upload that needs no device: one configuration value as the page posts it.
const std::string kConfigBody =
    R"({"config":[{"key":"zona1","subvalues":[{"value":"9","index":1}]}]})";

// Builds a POST of kConfigBody; `headers` must end each header with \r\n or be empty, because
// Content-Length follows it directly.
std::string configuration_post(const std::string& host, const std::string& headers) {
    return "POST /tuning/device?id=-1&configset HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
           "Content-Length: " + std::to_string(kConfigBody.size()) + "\r\n\r\n" + kConfigBody;
}

// The next answer comes only after the upload was processed.
bool configuration_arrived(std::uint16_t port) {
    // zona1 reads back as 9 only after the upload of kConfigBody was applied, so a match shows the
    // POST was processed.
    return http_get(port, "/tuning/device?id=-1&configstate=zona1").find(R"("value":"9")") !=
           std::string::npos;
}

TEST_F(ServerHardening, DeviceApiIsReachedOnlyByItsOwnPrefixFromOurOwnPage) {
    const std::uint16_t port = start();
    // Port 0 means the scan bound nothing, and every attempt below would fail for that reason
    // alone.
    ASSERT_NE(port, 0);
    // Both header sets carry the right Host; only Sec-Fetch-Site tells our own page (same-origin)
    // from a page of the same site at another origin (same-site).
    const std::string own = "Host: " + host() + "\r\nSec-Fetch-Site: same-origin\r\n";
    const std::string other_port = "Host: " + host() + "\r\nSec-Fetch-Site: same-site\r\n";
    // Four bytes of body, so each POST attempt is a complete request and the server has nothing
    // left to wait for.
    const std::string post_body = "Content-Type: text/plain\r\nContent-Length: 4\r\n\r\nabcd";
    // Head and rest are kept apart so that a failing attempt prints only its request line and
    // headers.
    struct Attempt {
        std::string head;  // request line and headers, without the blank line
        std::string rest;  // blank line (and body)
    };
    std::vector<Attempt> attempts;
    // Each target carries a real query but not exactly the /tuning/device path: an extra /x
    // segment, a doubled slash, or the absolute URL form; exit among them would stop the server if
    // honoured.
    const std::vector<std::string> gets = {
        "/x/tuning/device?id=-1&cmd=23&pass=666666",
        "//tuning/device?id=-1&cmd=42",
        "http://" + host() + "/tuning/device?id=-1&cmd=42",
        "/x/tuning/device?id=-1&cmd=31",
        "/x/tuning/device?id=-1&cmd=5&drive=/tmp",
        "/x/tuning/device?id=-1&configstate=user",
        "/x/tuning/device?id=-1&getlog&record=0&n=5",
        "/x/tuning/device?id=-1&version=1",
        "/x/tuning/device?id=-1&getdisk",
        "/x/tuning/device?id=-1&exit",
        "/x/tuning/device?id=-1&statusdevice",
    };
    for (const std::string& target : gets) {
        // Neither another site nor our own page reaches a command this way.
        attempts.push_back({"GET " + target + " HTTP/1.1\r\n" + cross_site_headers(), "\r\n"});
        attempts.push_back({"GET " + target + " HTTP/1.1\r\n" + own, "\r\n"});
    }
    // POST targets that likewise miss the exact prefix; cmd=73 with drive and file writes a file,
    // as the upload test below shows.
    const std::vector<std::string> posts = {
        "/x/tuning/device?id=-1&cmd=4",
        "/x/tuning/device?id=-1&cmd=73",
        "/x/tuning/device?id=-1&cmd=71&drive=/tmp&file=autorun.inf",
        "//tuning/device?id=-1&cmd=73",
    };
    for (const std::string& target : posts) {
        attempts.push_back({"POST " + target + " HTTP/1.1\r\n" + cross_site_headers(), post_body});
        attempts.push_back({"POST " + target + " HTTP/1.1\r\n" + own, post_body});
    }
    // The real prefix, from elsewhere.
    for (const std::string& headers : {cross_site_headers(), other_port}) {
        attempts.push_back({"GET /tuning/device?id=-1&cmd=42 HTTP/1.1\r\n" + headers, "\r\n"});
        attempts.push_back({"GET /tuning/device?id=-1&exit HTTP/1.1\r\n" + headers, "\r\n"});
        attempts.push_back({"POST /tuning/device?id=-1&cmd=73 HTTP/1.1\r\n" + headers, post_body});
    }
    // Every attempt, wrong prefix or foreign page, must get the same bare 404 as an unknown path.
    for (const Attempt& attempt : attempts) {
        EXPECT_EQ(http_exchange(port, attempt.head + attempt.rest), kNotFound) << attempt.head;
    }
    // Nothing was queued for the device, and none of the exit targets stopped the server.
    EXPECT_TRUE(command_queue.empty());
    EXPECT_TRUE(block_queue.empty());
    EXPECT_FALSE(stop_flag);
    // Wrong prefixes are logged as unknown queries and the right prefix from elsewhere as a
    // refusal; one line of each kind is checked.
    EXPECT_TRUE(journal_shows("GET UNKNOWN QUERY: /x/tuning/device?id=-1&exit"));
    EXPECT_TRUE(journal_shows("POST UNKNOWN QUERY: /x/tuning/device?id=-1&cmd=4"));
    EXPECT_TRUE(
        journal_shows("Refused request from another site or host: /tuning/device?id=-1&cmd=42"));
}

TEST_F(ServerHardening, AForeignRefererIsRefusedLikeAForeignOrigin) {
    const std::uint16_t port = start();
    // What an older browser sends for <img src> on another site: no Origin, no
    // Sec-Fetch-Site, the other site's page as Referer.
    const std::string image =
        "GET /tuning/device?id=-1&cmd=13 HTTP/1.1\r\nHost: " + host() +
        "\r\nAccept: image/*\r\nReferer: http://attacker.example/x.html\r\n\r\n";
    // Refused on the Referer alone, although Host names our own server.
    EXPECT_EQ(http_exchange(port, image), kNotFound);
    const std::string form =
        "POST /tuning/device?id=-1&cmd=73 HTTP/1.1\r\nHost: " + host() +
        "\r\nReferer: http://attacker.example/\r\nContent-Length: 4\r\n\r\nabcd";
    // A form POST refused the same way; its body never reaches the block queue.
    EXPECT_EQ(http_exchange(port, form), kNotFound);
    EXPECT_TRUE(command_queue.empty());
    EXPECT_TRUE(block_queue.empty());
    EXPECT_TRUE(
        journal_shows("Refused request from another site or host: /tuning/device?id=-1&cmd=13"));
    // Our own page as Referer is our own page.
    EXPECT_NE(http_exchange(port, "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHost: " + host() +
                                      "\r\nReferer: http://" + host() + "/\r\n\r\n")
                  .find(kVersion),
              std::string::npos);
}

TEST_F(ServerHardening, OurOwnPageIsAnswered) {
    const std::uint16_t port = start();
    ASSERT_NE(port, 0);
    // A same-origin fetch, an address typed into the browser, a POST with its Origin.
    EXPECT_NE(http_get(port, "/tuning/device?id=-1&version=1").find(kVersion), std::string::npos);
    EXPECT_NE(http_exchange(port, "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHost: " + host() +
                                      "\r\nSec-Fetch-Site: none\r\n\r\n")
                  .find(kVersion),
              std::string::npos);
    // An Origin naming our own host and port, with same-origin, lets the configuration upload
    // through.
    EXPECT_NE(
        http_exchange(port, configuration_post(host(), "Origin: http://" + host() +
                                                           "\r\nSec-Fetch-Site: same-origin\r\n"))
            .find(kOkBody),
        std::string::npos);
    // The answer comes before processing, so the read-back is what confirms the upload was
    // applied.
    EXPECT_TRUE(configuration_arrived(port));
}

TEST_F(ServerHardening, HeaderSplitAcrossSegmentsIsReadWhole) {
    const std::uint16_t port = start();
    // One connection, so the server must join the pieces rather than treat each one as a request.
    RawClient client(port);
    // The blank line itself is cut, too.
    for (const std::string& piece :
         {std::string("GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHo"),
          "st: " + host() + "\r\n\r", std::string("\n")}) {
        client.send(piece);
        // The pause makes each piece arrive as a separate read; the server must keep reading until
        // \r\n\r\n is complete.
        std::this_thread::sleep_for(50ms);
    }
    bool closed = false;
    // The answer is read until the server closes the connection, as its Connection: close header
    // says it will.
    EXPECT_NE(client.read_to_end(10s, closed).find(kVersion), std::string::npos);
}

TEST_F(ServerHardening, UploadBehindLongHeadersArrivesWholeAndAlone) {
    // Cookies that every page on localhost shares push the body far past the
    // first segment; the file must hold the body, and nothing of the headers.
    FakeDrives drives;
    // A fake device mounted at a folder under the fake root; use_drive_sources makes the server
    // see it, so cmd=73 may write into it.
    const std::string drive = drives.root() + "/media/DEVICE";
    std::filesystem::create_directories(drive);
    drives.add_device("sdb", "sdb1", true);
    drives.mount("sdb1", drive);
    use_drive_sources(drives.sources());
    const std::uint16_t port = start();
    std::string body;
    // i * 7 % 256 runs through all 256 byte values within the first 256 bytes, since 7 and 256
    // share no factor, so NUL, CR and LF all appear in the body.
    for (int i = 0; i < 5000; ++i) {
        body.push_back(static_cast<char>(i * 7 % 256));
    }
    // The 3000-byte cookie makes the header longer than two 1400-byte slices, so the header's end
    // and the body's start fall inside a later slice.
    const std::string head = "POST /tuning/device?id=-1&cmd=73&drive=" + drive +
                             "&file=fw.bin HTTP/1.1\r\nHost: " + host() +
                             "\r\nCookie: session=" + std::string(3000, 'c') +
                             "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    RawClient client(port);
    const std::string whole = head + body;
    // Sent in 1400-byte slices with short pauses, so the request is read in several parts.
    for (std::size_t at = 0; at < whole.size(); at += 1400) {
        client.send(std::string_view(whole).substr(at, 1400));
        std::this_thread::sleep_for(5ms);
    }
    bool closed = false;
    EXPECT_NE(client.read_to_end(10s, closed).find(kOkBody), std::string::npos);
    // The next answer comes only after the upload was processed.
    http_get(port, "/none");
    std::string written;
    // The file must equal the body byte for byte: no header bytes before it and nothing lost at
    // the slice boundaries.
    EXPECT_TRUE(read_whole_file(drive + "/fw.bin", written));
    EXPECT_EQ(written, body);
    // Restores the empty drive list so later tests do not see the fake drive.
    use_drive_sources({});
}

TEST_F(ServerHardening, HeaderWithoutEndBeyondTheBoundIsRefused) {
    const std::uint16_t port = start();
    RawClient client(port);
    std::string head = "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nX-Filler: ";
    // One byte past kMaxHeaderBytes, padded with 'f' and with no blank line, so the header cannot
    // be complete within the bound.
    head.resize(kMaxHeaderBytes + 1, 'f');
    client.send(head);
    bool closed = false;
    // Refused with 431 and no body, and the connection closed.
    EXPECT_EQ(client.read_to_end(10s, closed),
              "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n\r\n");
    // The journal gives the number of bytes read without an end, here kMaxHeaderBytes + 1.
    EXPECT_TRUE(journal_shows("Request header too large: " + std::to_string(kMaxHeaderBytes + 1) +
                              " bytes without its end"));
}

TEST_F(ServerHardening, BodyBeyondTheLimitIsRefusedUnreadAndNotProcessed) {
    const std::uint16_t port = start();
    const std::string too_large = std::to_string(kMaxBodyBytes + 1);
    // One length just past kMaxBodyBytes and one of 23 digits, which fits no 64-bit integer; both
    // must get 413.
    for (const std::string& length : {too_large, std::string("99999999999999999999999")}) {
        // No body is sent at all, so the 413 must come from the header alone.
        const std::string request = "POST /tuning/device?id=-1&cmd=73 HTTP/1.1\r\nHost: " + host() +
                                    "\r\nContent-Length: " + length + "\r\n\r\n";
        EXPECT_EQ(http_exchange(port, request),
                  "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\n\r\n");
    }
    // Only the first length is checked in the journal, where it is echoed as sent.
    EXPECT_TRUE(journal_shows("Request body too large: " + too_large +
                              " bytes for /tuning/device?id=-1&cmd=73"));
    // Nothing reached the block queue, so neither body was processed.
    EXPECT_TRUE(block_queue.empty());
}

TEST_F(ServerHardening, SilentTricklingAndNonReadingClientsHoldUpNobody) {
    // Deadlines far beyond the test: only serving them side by side lets the
    // page's requests through.
    limits_.header_ms = 120000;
    limits_.body_pause_ms = 120000;
    limits_.request_ms = 120000;
    limits_.send_ms = 120000;
    // 24 MiB leaves a client that never reads holding the server's send for as long as that client
    // stays connected.
    dir_.write("js/big.js", std::string(24 * 1024 * 1024, 'b'));
    const std::uint16_t port = start();
    // Silent sends nothing, trickling has sent 1 of 100 body bytes, and not_reading asked for the
    // large file and never reads.
    RawClient silent(port);
    RawClient trickling(port);
    trickling.send("POST /tuning/device?id=-1&put HTTP/1.1\r\nHost: " + host() +
                   "\r\nContent-Length: 100\r\n\r\nx");
    RawClient not_reading(port);
    not_reading.send("GET /big.js HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(silent.connected() && trickling.connected() && not_reading.connected());
    // Each poll also feeds the trickling body one byte, keeping it going while it reaches only 6
    // of its 100 bytes.
    for (int poll = 0; poll < 5; ++poll) {
        trickling.send("x");
        EXPECT_NE(http_get(port, "/tuning/device?id=-1&version=1").find(kVersion),
                  std::string::npos);
    }
    // An empty header list still carries Host, and that alone lets the upload through as coming
    // from our own page.
    EXPECT_NE(http_exchange(port, configuration_post(host(), "")).find(kOkBody), std::string::npos);
    EXPECT_TRUE(configuration_arrived(port));
}

TEST_F(ServerHardening, EachPhaseEndsAtItsDeadline) {
    // Short deadlines, one per phase: header 300 ms, pause between body bytes 400 ms, whole
    // request 1.5 s, sending 500 ms.
    limits_.header_ms = 300;
    limits_.body_pause_ms = 400;
    limits_.request_ms = 1500;
    limits_.send_ms = 500;
    dir_.write("js/big.js", std::string(24 * 1024 * 1024, 'b'));
    const std::uint16_t port = start();
    bool closed = false;

    RawClient silent(port);
    // Sends nothing: closed with no answer once the header deadline passes.
    EXPECT_EQ(silent.read_to_end(20s, closed), "");
    EXPECT_TRUE(closed);

    RawClient partial(port);
    // Only the request line, never the blank line: closed with no answer, and logged.
    partial.send("GET / HTTP/1.1\r\n");
    EXPECT_EQ(partial.read_to_end(20s, closed), "");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(journal_shows("Request header not complete in time, connection closed"));

    // A byte at a time, each well within the pause, for longer than the whole
    // request may take: answered, reported, not processed.
    RawClient trickling(port);
    // Content-Length 1000 but one byte every 100 ms: each pause stays under 400 ms, while the
    // whole request passes 1.5 s after roughly 15 bytes.
    trickling.send("POST /tuning/device?id=-1&put HTTP/1.1\r\nHost: " + host() +
                   "\r\nContent-Length: 1000\r\n\r\n");
    // Stops feeding once the line appears; 40 bytes at 100 ms cap the loop at about 4 s.
    for (int i = 0; i < 40 && !journal_shows("Error size query body", 0s); ++i) {
        trickling.send("x");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(journal_shows("Error size query body"));
    // Served only after the POST would have been processed, so the absence check that follows
    // means something.
    http_get(port, "/none");
    EXPECT_FALSE(journal_shows("POST UNKNOWN QUERY: /tuning/device?id=-1&put", 0s));

    RawClient not_reading(port);
    // Never read: the 24 MiB answer stalls and the 500 ms send deadline closes the connection.
    not_reading.send("GET /big.js HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(journal_shows("Answer not taken by the client in time, connection closed"));
}

TEST_F(ServerHardening, PortChoiceOpensNothingButAnOfferedPort) {
    // The fake opener records the last path it was asked to open, so an empty path shows nothing
    // was opened.
    auto line = std::make_shared<platform::FakeLine>();
    platform::use_port_opener(platform::fake_port_opener(line));
    // /dev/pts/77 is added to the offered ports; only offered ports may be opened.
    set_extra_ports({"/dev/pts/77"});
    const std::uint16_t port = start();
    const std::string port_error =
        "{\"result\":\"error\",\"description\":\"Ошибка подключения к порту\"}";
    // Paths outside the offered list get the error envelope and a journal line naming the path.
    for (const char* path : {"/etc/passwd", "/dev/zero", "/dev/watchdog"}) {
        const std::string answer =
            http_get(port, std::string("/tuning/device?id=-1&cmd=11&com=") + path);
        EXPECT_NE(answer.find(port_error), std::string::npos) << path;
        EXPECT_TRUE(journal_shows(std::string("cmd 11: not an offered serial port: ") + path));
    }
    // The opener was never called for any of the refused paths.
    EXPECT_EQ(line->last_path(), "");
    // The offered path is opened and answered with the success envelope.
    EXPECT_NE(http_get(port, "/tuning/device?id=-1&cmd=11&com=/dev/pts/77").find(kOkBody),
              std::string::npos);
    EXPECT_EQ(line->last_path(), "/dev/pts/77");
    // Stops the server, closes the port and clears the extra ports and the opener, so later tests
    // start without them.
    stop();
    close_port();
    set_extra_ports({});
    platform::use_port_opener({});
}

TEST_F(ServerHardening, LinksLeadingOutOfTheWebFolderAreNotFollowed) {
    namespace fs = std::filesystem;
    dir_.write("secret.js", "secret");
    dir_.write("outside/a.js", "outside");
    dir_.write("js/app.js", "app");
    // Four links inside js/: an absolute link to a file outside, a relative ../ link, a link to a
    // folder outside, and a link to a file beside it.
    fs::create_symlink(dir_.path() + "/secret.js", dir_.path() + "/js/leak.js");
    fs::create_symlink("../secret.js", dir_.path() + "/js/relative.js");
    fs::create_symlink(dir_.path() + "/outside", dir_.path() + "/js/linked");
    fs::create_symlink("app.js", dir_.path() + "/js/alias.js");
    const std::uint16_t port = start();
    // Each of the three outward links is answered like a missing file.
    for (const char* target : {"/leak.js", "/relative.js", "/linked/a.js"}) {
        EXPECT_EQ(http_get(port, target), kNotFound) << target;
    }
    // A link that stays inside is an ordinary file of the application.
    EXPECT_NE(http_get(port, "/alias.js").find("app"), std::string::npos);
}

}  // namespace
}  // namespace korvan::test
