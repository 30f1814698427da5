// The server over real loopback sockets: exact answer bytes, the static file
// rules, request reading, the port scan and the idle time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/socket.h"
#include "web/in_process_server.h"
#include "web/static_files.h"

namespace korvan::test {
namespace {

using ServerTest = InProcessServer;

// Exact bytes of a 200 answer; `headers` must end each line with \r\n, and Content-Length counts
// the body, e.g. 2 for "ab".
std::string ok_answer_of(std::string_view headers, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Bare 404 with no body, as missing paths and malformed requests get.
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
// Headers for scripts; API answers come with the same ones, as the version test shows.
const std::string kScriptHeaders =
    "Access-Control-Allow-Origin: *\r\nContent-Type: application/javascript; charset=utf-8\r\n";

// One static file: where it is written and which type headers its answer must carry.
struct StaticCase {
    std::string file;    // under js/
    std::string target;  // what the browser asks for
    std::string headers;
};

TEST_F(ServerTest, StaticFilesComeWithTheirWritersExactBytes) {
    // Built with an explicit length of 11 because of the embedded NUL; the bytes also hold CR, LF
    // and 0xff, so any text handling would change them.
    const std::string binary("\x89PNG\r\n\x1a\n\0\x01\xff", 11);
    // The app.js?v=2 file is written under that very name, so its target is looked up with the
    // query as part of the file name; / serves index.html, and image types also get a
    // Content-Transfer-Encoding line.
    const std::vector<StaticCase> cases = {
        {"index.html", "/", "Content-Type: text/html; charset=UTF-8\r\n"},
        {"index.html", "/index.html", "Content-Type: text/html; charset=UTF-8\r\n"},
        {"scenario/index.html", "/scenario/index.html",
         "Content-Type: text/html; charset=UTF-8\r\n"},
        {"css/app.css", "/css/app.css", "Content-Type: text/css; charset=UTF-8\r\n"},
        {"app.js", "/app.js", kScriptHeaders},
        {"app.js?v=2", "/app.js?v=2", kScriptHeaders},
        {"img/logo.png", "/img/logo.png",
         "Content-Type: image/png\r\nContent-Transfer-Encoding: binary;\r\n"},
        {"favicon.ico", "/favicon.ico",
         "Content-Type: image/x-icon\r\nContent-Transfer-Encoding: binary;\r\n"},
        {"img/mark.svg", "/img/mark.svg",
         "Content-Type: image/svg+xml\r\nContent-Transfer-Encoding: binary;\r\n"},
    };
    // Each file holds the binary prefix plus its own name, so a target served from the wrong file
    // fails the comparison.
    for (const StaticCase& c : cases) {
        dir_.write("js/" + c.file, binary + c.file);
    }
    const std::uint16_t port = start();
    ASSERT_NE(port, 0);
    for (const StaticCase& c : cases) {
        EXPECT_EQ(http_get(port, c.target), ok_answer_of(c.headers, binary + c.file)) << c.target;
    }
}

TEST_F(ServerTest, MissingImageFallsThroughToNotFoundAndUnknownQuery) {
    const std::uint16_t port = start();
    // A missing static file is tried as a query and answered with the bare 404.
    EXPECT_EQ(http_get(port, "/img/logo.png"), kNotFound);
    // The journal records it as an unknown GET query.
    EXPECT_TRUE(has_line(take_json_errors(), "GET UNKNOWN QUERY: /img/logo.png"));
}

TEST_F(ServerTest, EmptyStyleFileCountsAsMissing) {
    // Zero bytes: answered like a missing file, with the bare 404.
    dir_.write("js/empty.css", "");
    const std::uint16_t port = start();
    EXPECT_EQ(http_get(port, "/empty.css"), kNotFound);
}

TEST_F(ServerTest, MissingIndexPageSaysWhereItWasLookedFor) {
    // Two places, separated by a newline, one holding an & to check the HTML escaping.
    set_web_folder_places("/opt/a&b/js\n/usr/share/korvan/js");
    const std::uint16_t port = start();
    for (const char* target : {"/", "/index.html"}) {
        const std::string answer = http_get(port, target);
        const std::string head =
            "HTTP/1.1 404 Not Found\r\nConnection: close\r\n"
            "Content-Type: text/html; charset=UTF-8\r\nContent-Length: ";
        // The answer must begin with this exact head; rfind at position 0 checks the prefix.
        ASSERT_EQ(answer.rfind(head, 0), 0u) << answer;
        const std::size_t blank = answer.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos);
        const std::string body = answer.substr(blank + 4);
        // The digits between the head and the blank line must equal the body's real length.
        EXPECT_EQ(answer.substr(head.size(), blank - head.size()), std::to_string(body.size()));
        // Places are listed with <br> between them and & written as &amp;.
        EXPECT_NE(body.find("Где искал:<br><code>/opt/a&amp;b/js<br>/usr/share/korvan/js</code>"),
                  std::string::npos);
        EXPECT_NE(body.find("korvan --workdir ПАПКА"), std::string::npos);
    }
    // Clears the places, so the scenario page below gets no such body.
    set_web_folder_places("");
    // A missing scenario page is just not found.
    EXPECT_EQ(http_get(port, "/scenario/index.html"), kNotFound);
}

TEST_F(ServerTest, PathsLeavingTheWebFolderAreNeverRead) {
    dir_.write("secret.css", "password");
    dir_.write("js/sub/secret.css", "fine");
    const std::uint16_t port = start();
    // Forward slash and backslash forms, directly and through a subfolder, each climbing out of
    // js/.
    for (const char* target : {"/../secret.css", "/sub/../../secret.css", "/..\\secret.css",
                               "/sub\\..\\..\\secret.css"}) {
        EXPECT_EQ(http_get(port, target), kNotFound) << target;
    }
    // The first one falls through to the query handler and is logged as an unknown query.
    EXPECT_TRUE(has_line(take_json_errors(), "GET UNKNOWN QUERY: /../secret.css"));
    // A subfolder path that stays inside is served.
    EXPECT_NE(http_get(port, "/sub/secret.css").find("fine"), std::string::npos);
}

TEST_F(ServerTest, VersionQueryIgnoresItsValue) {
    const std::uint16_t port = start();
    // Any value after version= gets the same version answer.
    EXPECT_EQ(http_get(port, "/tuning/device?id=-1&version=whatever"),
              ok_answer_of(kScriptHeaders, R"({ "result":{"version":"5.2.38","core":"win2"} })"));
}

TEST_F(ServerTest, MalformedRequestsGetNotFound) {
    const std::uint16_t port = start();
    // A request line of two tokens, with no version.
    EXPECT_EQ(http_exchange(port, "GET /index.html\r\n\r\n"), kNotFound);  // two tokens
    // An empty request.
    EXPECT_EQ(http_exchange(port, "\r\n\r\n"), kNotFound);
    // An unknown method.
    EXPECT_EQ(http_exchange(port, "DELETE / HTTP/1.1\r\n\r\n"), kNotFound);
    // A client that connects and says nothing is dropped after the first-chunk wait,
    // and the server keeps serving afterwards.
    int error = 0;
    // Connects and closes without sending; the connect error is not checked.
    const platform::SocketHandle silent = platform::connect_loopback(port, error);
    platform::close_socket(silent);
    // The server still answers after the dropped connection.
    EXPECT_EQ(http_exchange(port, "GET /x HTTP/1.1\r\n\r\n"), kNotFound);
}

// The declared length is a separate argument, so tests can announce more body than they send.
std::string post(std::uint16_t port, std::string_view target, std::string_view body,
                 long content_length) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(content_length) +
           "\r\n\r\n" + std::string(body);
}

TEST_F(ServerTest, PostWithAnUnhandledNumberGetsTheErrorEnvelopeAndNoProcessing) {
    const std::uint16_t port = start();
    // cmd=5 is not a handled POST number, so it is answered with the error envelope.
    EXPECT_EQ(http_exchange(port, post(port, "/tuning/device?id=-1&cmd=5", "x", 1)),
              ok_answer_of(kScriptHeaders, R"({"result":"error","description":""})"));
    // No journal line, since the request was never processed.
    EXPECT_TRUE(take_json_errors().empty());
}

TEST_F(ServerTest, PostIsAnsweredThenProcessedAfterTheConnectionCloses) {
    const std::uint16_t port = start();
    // Answered ok before the body is processed.
    const std::string answer = http_exchange(port, post(port, "/tuning/device?id=-1&put", "ab", 2));
    EXPECT_EQ(answer, ok_answer_of(kScriptHeaders, R"({"result":"ok","description":""})"));
    // The next request is served only after the previous POST was processed.
    http_get(port, "/none");
    // The put target has no handler, so its processing shows only as this journal line.
    EXPECT_TRUE(has_line(take_json_errors(), "POST UNKNOWN QUERY: /tuning/device?id=-1&put"));
}

// Sends `pieces` on one connection with short pauses between them, then reads
// the answer until the server closes.
std::string send_in_pieces(std::uint16_t port, const std::vector<std::string>& pieces) {
    // The connect error is not checked here.
    int error = 0;
    const platform::SocketHandle fd = platform::connect_loopback(port, error);
    for (const std::string& piece : pieces) {
        // The pause comes before every piece, the first included, so each one arrives as a
        // separate read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::send_all(fd, piece.data(), piece.size(), error);
    }
    char reply[512];
    long got = 0;
    std::string answer;
    // Reads until receive_some returns 0 or less, that is until the server closes or an error.
    while ((got = platform::receive_some(fd, reply, sizeof reply)) > 0) {
        answer.append(reply, static_cast<std::size_t>(got));
    }
    platform::close_socket(fd);
    return answer;
}

TEST_F(ServerTest, LongBodyIsCollectedFromLaterChunks) {
    const std::uint16_t port = start();
    const std::string piece(5000, 'b');
    // A header declaring 20000 bytes with none of them, then four 5000-byte pieces: 4 × 5000 =
    // 20000, so the body is complete only with the last piece.
    const std::string answer = send_in_pieces(
        port, {post(port, "/tuning/device?id=-1&put", "", 20000), piece, piece, piece, piece});
    EXPECT_EQ(answer, ok_answer_of(kScriptHeaders, R"({"result":"ok","description":""})"));
    http_get(port, "/none");
    const auto errors = take_json_errors();
    // No short-body report, and the body was processed.
    EXPECT_FALSE(has_line(errors, "Error size query body"));
    EXPECT_TRUE(has_line(errors, "POST UNKNOWN QUERY: /tuning/device?id=-1&put"));
}

TEST_F(ServerTest, ShortBodyIsReportedAnsweredAndNotProcessed) {
    const std::uint16_t port = start();
    // The sender stops after 10 of 100 bytes and waits; the server gives up after
    // a one-second pause.
    const std::string answer =
        send_in_pieces(port, {post(port, "/tuning/device?id=-1&put", "0123456789", 100)});
    // Still answered ok, although the body is short.
    EXPECT_EQ(answer, ok_answer_of(kScriptHeaders, R"({"result":"ok","description":""})"));
    http_get(port, "/none");
    const auto errors = take_json_errors();
    // Reported short and not processed.
    EXPECT_TRUE(has_line(errors, "Error size query body"));
    EXPECT_FALSE(has_line(errors, "POST UNKNOWN QUERY: /tuning/device?id=-1&put"));
}

TEST_F(ServerTest, ExitQueryAnswersOkThenStopsTheServer) {
    const std::uint16_t port = start();
    // Exit is answered before the server stops.
    EXPECT_EQ(http_get(port, "/tuning/device?id=-1&exit"),
              ok_answer_of(kScriptHeaders, R"({"result":"ok","description":""})"));
    // The join returns only because exit ended the server thread.
    thread_.join();
    EXPECT_TRUE(stop_flag);
    // An exit ends with result 0.
    EXPECT_EQ(result_, 0);
}

TEST_F(ServerTest, PortScanMovesPastOccupiedPorts) {
    // Each PortBlocker holds one port, counting up from first_port_.
    std::vector<std::unique_ptr<PortBlocker>> taken;
    for (int i = 0; i < 4; ++i) {
        taken.push_back(std::make_unique<PortBlocker>(static_cast<std::uint16_t>(first_port_ + i)));
    }
    // Four taken ports, so the scan binds the fifth, first_port_ + 4.
    EXPECT_EQ(start(), first_port_ + 4);
    int bind_failures = 0;
    for (const std::string& line : take_json_errors()) {
        // Counts journal lines starting with the bind-failure text: one per taken port.
        bind_failures += line.rfind("bind failed with error: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(bind_failures, 4);
}

TEST_F(ServerTest, PortScanGivesUpAfterTwentyPortsAndStopsTheProgram) {
    std::vector<std::unique_ptr<PortBlocker>> taken;
    // The twenty ports from first_port_ on are all held.
    for (int i = 0; i < 20; ++i) {
        taken.push_back(std::make_unique<PortBlocker>(static_cast<std::uint16_t>(first_port_ + i)));
    }
    // start returns 0 when no port was bound.
    EXPECT_EQ(start(), 0);
    thread_.join();
    // The program ends with result 1 and stop_flag set.
    EXPECT_EQ(result_, 1);
    EXPECT_TRUE(stop_flag);
    const auto errors = take_json_errors();
    // Exactly one line for each of the twenty ports tried.
    ASSERT_EQ(errors.size(), 20u);
#ifdef _WIN32
    const std::string in_use = "10048";  // WSAEADDRINUSE
#else
    const std::string in_use = "98";  // EADDRINUSE
#endif
    for (const std::string& line : errors) {
        EXPECT_EQ(line, "bind failed with error: " + in_use);
    }
}

TEST_F(ServerTest, IdleTimeOutEndsTheServerAndTheProgram) {
    // An idle time-out of 1 and no requests: the server ends by itself.
    idle_timeout = 1;
    start();
    thread_.join();
    // An idle end is a normal end, with result 0.
    EXPECT_EQ(result_, 0);
    EXPECT_TRUE(stop_flag);
}

}  // namespace
}  // namespace korvan::test
