// The server under floods, over real loopback sockets: a full connection
// table makes room for the page's poll, large bodies share one budget, large
// files go out in pieces, and only requests from our own page keep the
// program alive (measured on a TestClock, so nothing here waits for it).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "platform/clock.h"
#include "web/in_process_server.h"
#include "web/raw_client.h"
#include "web/static_files.h"

namespace korvan::test {
namespace {

using namespace std::chrono_literals;

const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
const std::string kVersion = R"({ "result":{"version":"5.2.38","core":"win2"} })";
const std::string kVersionTarget = "/tuning/device?id=-1&version=1";

class ServerFlood : public InProcessServer {
  protected:
    void TearDown() override {
        InProcessServer::TearDown();
        reset_transfers();
    }

    std::string host() const { return "localhost:" + std::to_string(port_); }

    // Waits until a web error line starting with `prefix` was posted.
    bool journal_shows_prefix(const std::string& prefix, std::chrono::seconds bound = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            for (std::string& each : take_json_errors()) {
                seen_.push_back(std::move(each));
            }
            for (const std::string& line : seen_) {
                if (line.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // Whether the server thread ended (it sets stop_flag) within `bound`.
    bool ended_within(std::chrono::seconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!stop_flag && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return stop_flag;
    }

    // A request of another site's page: refused (404 while the server runs).
    std::string refused_request() {
        return http_exchange(port_, "GET /tuning/device?id=-1&cmd=13 HTTP/1.1\r\nHost: " + host() +
                                        "\r\nOrigin: https://attacker.example\r\n\r\n");
    }

    // Serving on `clock` with the default idle time-out, its loop running.
    void start_on(platform::TestClock& clock) {
        clock_ = &clock;
        idle_timeout = 15;
        start();
        let_the_loop_see_the_clock();
    }

    // Two exchanges after a clock change: the serving loop has looked at the
    // clock at least once since.
    void let_the_loop_see_the_clock() {
        EXPECT_EQ(refused_request(), kNotFound);
        EXPECT_EQ(refused_request(), kNotFound);
    }

    std::vector<std::string> seen_;
};

TEST_F(ServerFlood, FullTableOfIdleConnectionsMakesRoomForThePoll) {
    limits_.connections = 8;
    limits_.header_ms = 600000;  // only making room may close them
    const std::uint16_t port = start();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(idle.back()->connected());
    }
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_NE(http_get(port, kVersionTarget).find(kVersion), std::string::npos);
    }
    EXPECT_TRUE(
        journal_shows_prefix("Connection table full (8): closed the connection silent for "));
    // The first to arrive, silent longest, went first.
    bool closed = false;
    EXPECT_EQ(idle.front()->read_to_end(10s, closed), "");
    EXPECT_TRUE(closed);
}

TEST_F(ServerFlood, RoomIsMadeByTheLastByteNotByArrival) {
    limits_.connections = 3;
    limits_.header_ms = 600000;
    const std::uint16_t port = start();
    RawClient early(port);
    RawClient late(port);
    // Answered only once both were accepted; then the early one speaks.
    EXPECT_NE(http_get(port, kVersionTarget).find(kVersion), std::string::npos);
    std::this_thread::sleep_for(20ms);
    early.send("GET " + kVersionTarget + " HTTP/1.1\r\nHost: ");
    EXPECT_NE(http_get(port, kVersionTarget).find(kVersion), std::string::npos);
    RawClient filler(port);
    // The fourth connection: the late one, silent since it arrived, goes.
    EXPECT_NE(http_get(port, kVersionTarget).find(kVersion), std::string::npos);
    bool closed = false;
    EXPECT_EQ(late.read_to_end(10s, closed), "");
    EXPECT_TRUE(closed);
    early.send(host() + "\r\n\r\n");
    EXPECT_NE(early.read_to_end(10s, closed).find(kVersion), std::string::npos);
}

TEST_F(ServerFlood, BodiesShareOneBudgetAndTheRestIsRefusedUnread) {
    limits_.buffer_budget = 3 * 1024 * 1024;
    limits_.small_request_reserve = 1024 * 1024;
    limits_.body_pause_ms = 600000;
    const std::uint16_t port = start();
    const auto head = [&](std::size_t length) {
        return "POST /tuning/device?id=-1&put HTTP/1.1\r\nHost: " + host() +
               "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    const std::size_t large = 1536 * 1024;
    RawClient first(port);
    first.send(head(large) + "x");
    // The first body holds 1.5 MiB of the 2 MiB bodies may take: another one
    // is refused before a byte of it is read, the page's polls are not.
    // Answered only after the first one's header, sent earlier, was read.
    EXPECT_NE(http_get(port, kVersionTarget).find(kVersion), std::string::npos);
    EXPECT_EQ(http_exchange(port, head(large)),
              "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(journal_shows_prefix("Request body refused, "));
    EXPECT_NE(http_get(port, kVersionTarget).find(kVersion), std::string::npos);
    // Once the first is done, its share is free again.
    first.send(std::string(large - 1, 'x'));
    bool closed = false;
    EXPECT_NE(first.read_to_end(10s, closed).find("200 OK"), std::string::npos);
    EXPECT_TRUE(journal_shows_prefix("POST UNKNOWN QUERY: /tuning/device?id=-1&put"));
    RawClient second(port);
    second.send(head(large) + std::string(large, 'y'));
    EXPECT_NE(second.read_to_end(10s, closed).find("200 OK"), std::string::npos);
}

TEST_F(ServerFlood, LargeFilesArriveWholeWhetherStreamedOrNot) {
    std::string large;
    for (std::size_t i = 0; i < 3 * kFilePieceBytes + 17; ++i) {
        large.push_back(static_cast<char>('a' + i % 23));
    }
    const std::string exact(kFilePieceBytes, 'e');
    dir_.write("js/large.js", large);
    dir_.write("js/exact.js", exact);
    const std::uint16_t port = start();
    const std::string headers =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n"
        "Content-Type: application/javascript; charset=utf-8\r\nContent-Length: ";
    EXPECT_EQ(http_get(port, "/large.js"),
              headers + std::to_string(large.size()) + "\r\n\r\n" + large);
    EXPECT_EQ(http_get(port, "/exact.js"),
              headers + std::to_string(exact.size()) + "\r\n\r\n" + exact);
}

TEST_F(ServerFlood, RefusedRequestsDoNotKeepTheProgramAlive) {
    platform::TestClock clock;
    start_on(clock);
    // The page's own requests, static and API, keep it alive past the time-out.
    for (const char* target : {"/", "/tuning/device?id=-1&statusdevice", "/app.js"}) {
        clock.advance(10000);
        EXPECT_NE(http_get(port_, target), "") << target;
    }
    let_the_loop_see_the_clock();
    EXPECT_FALSE(stop_flag);
    // Refused requests (another site's API call, another site's image) keep
    // arriving; the time-out is reached all the same.
    for (int second = 0; second < 20 && !stop_flag; ++second) {
        clock.advance(1000);
        refused_request();
        http_exchange(port_, "GET /img/icon.svg HTTP/1.1\r\nHost: " + host() +
                                 "\r\nReferer: https://attacker.example/page\r\n\r\n");
    }
    EXPECT_TRUE(ended_within(20s));
}

TEST_F(ServerFlood, ABusyDeviceKeepsTheProgramAliveForTenMinutesAtMost) {
    platform::TestClock clock;
    start_on(clock);
    for (const Transfer transfer :
         {Transfer::upload, Transfer::config_write, Transfer::config_read}) {
        start_transfer(transfer);
        // The page was closed mid-transfer: past the idle time-out, still alive.
        clock.advance(9 * 60 * 1000);
        let_the_loop_see_the_clock();
        EXPECT_FALSE(stop_flag);
        // A page request starts the ten minutes afresh.
        http_get(port_, kVersionTarget);
        reset_transfers();
    }
    start_transfer(Transfer::upload);
    clock.advance(kBusyKeepAliveMs);
    EXPECT_TRUE(ended_within(20s));
}

TEST_F(ServerFlood, WithNothingRunningTheIdleTimeOutHolds) {
    platform::TestClock clock;
    start_on(clock);
    // Events and logs reads do not keep it: the page fetches their results itself.
    start_transfer(Transfer::events);
    clock.advance(15000);
    EXPECT_TRUE(ended_within(20s));
}

}  // namespace
}  // namespace korvan::test
