// API queries are answered only for our own page: the Host must name our
// loopback port and the browser must not mark the request as cross-site.
#include <gtest/gtest.h>

#include <ostream>

#include "web/in_process_server.h"
#include "web/request.h"

namespace korvan::test {
namespace {

// One row: the header lines sent after the request line, and whether the guard must allow them.
struct GuardCase {
    std::string headers;
    bool allowed;
    // Replaces each CRLF with '|' so a failing row prints on one line.
    friend std::ostream& operator<<(std::ostream& out, const GuardCase& c) {
        std::string shown = c.headers;
        for (std::size_t at = shown.find("\r\n"); at != std::string::npos;
             at = shown.find("\r\n")) {
            shown.replace(at, 2, "|");
        }
        return out << (c.allowed ? "allowed " : "refused ") << shown;
    }
};

class ApiGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ApiGuard, ChecksHostOriginFetchSiteAndReferer) {
    // A whole header block: request line, the row's headers, then the empty line that ends the
    // block.
    const std::string block =
        "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\n" + GetParam().headers + "\r\n";
    EXPECT_EQ(api_request_allowed(block, 8081), GetParam().allowed) << GetParam().headers;
}

// The rows show the rules. The Host header name is matched without regard to case. A Host,
// Sec-Fetch-Site or Referer header given twice is refused, even when one copy would pass. Origin
// must be http with the same name and port as Host. Sec-Fetch-Site passes only as same-origin or
// none. A Referer must be that same origin, ending there or going on with '/'. A request without
// headers has no Host and is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiGuard,
    ::testing::Values(
        GuardCase{"Host: localhost:8081\r\n", true}, GuardCase{"host: 127.0.0.1:8081\r\n", true},
        GuardCase{"Host: localhost:8081\r\nOrigin: http://localhost:8081\r\n", true},
        GuardCase{"Host: 127.0.0.1:8081\r\nOrigin: http://127.0.0.1:8081\r\n", true},
        // The other loopback name is another origin, as the browser sees it.
        GuardCase{"Host: localhost:8081\r\nOrigin: http://127.0.0.1:8081\r\n", false},
        GuardCase{"Host: localhost:8081\r\nHost: attacker.example:8081\r\n", false},
        // A page on another port of this machine: same site, another origin.
        GuardCase{"Host: localhost:8081\r\nSec-Fetch-Site: same-site\r\n", false},
        GuardCase{"Host: localhost:8081\r\nOrigin: http://localhost:3000\r\n", false},
        GuardCase{"Host: localhost:8081\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Site: "
                  "same-origin\r\n",
                  false},
        GuardCase{"Host: localhost:8081\r\nSec-Fetch-Site: same-origin\r\n", true},
        GuardCase{"Host: localhost:8081\r\nSec-Fetch-Site: none\r\n", true}, GuardCase{"", false},
        GuardCase{"Host: localhost\r\n", false}, GuardCase{"Host: localhost:8080\r\n", false},
        GuardCase{"Host: attacker.example:8081\r\n", false},
        GuardCase{"Host: localhost:8081\r\nOrigin: http://attacker.example\r\n", false},
        GuardCase{"Host: localhost:8081\r\nOrigin: null\r\n", false},
        GuardCase{"Host: localhost:8081\r\nOrigin: https://localhost:8081\r\n", false},
        GuardCase{"Host: localhost:8081\r\nSec-Fetch-Site: cross-site\r\n", false},
        // An older browser's image or link from another site names that site only here.
        GuardCase{"Host: localhost:8081\r\nReferer: http://attacker.example/page.html\r\n", false},
        GuardCase{"Host: localhost:8081\r\nReferer: http://localhost:8081.attacker.example/\r\n",
                  false},
        GuardCase{"Host: localhost:8081\r\nReferer: http://localhost:3000/\r\n", false},
        GuardCase{"Host: localhost:8081\r\nReferer: http://127.0.0.1:8081/\r\n", false},
        GuardCase{"Host: localhost:8081\r\nReferer: http://localhost:8081/\r\n", true},
        GuardCase{"Host: localhost:8081\r\nReferer: http://localhost:8081/index.html?x=1\r\n",
                  true},
        GuardCase{"Host: 127.0.0.1:8081\r\nReferer: http://127.0.0.1:8081\r\n", true},
        GuardCase{"Host: localhost:8081\r\nReferer: http://localhost:8081/\r\nReferer: "
                  "http://attacker.example/\r\n",
                  false}));

using ApiGuardServer = InProcessServer;

// Runs the guard on a real server: refused requests get a bare 404 whatever their method, and each
// leaves one journal line.
TEST_F(ApiGuardServer, RefusedRequestsGetNotFoundAndAJournalLine) {
    dir_.write("js/app.js", "code");
    const std::uint16_t port = start();
    // The exit query is used, so a request that got through would also show in stop_flag.
    const std::string target = "/tuning/device?id=-1&exit";
    const std::string from_elsewhere = "GET " + target +
                                       " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                       "\r\nOrigin: http://attacker.example\r\n\r\n";
    EXPECT_EQ(http_exchange(port, from_elsewhere),
              "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
    // A POST whose Host names another machine, with an empty body.
    const std::string wrong_host = "POST " + target +
                                   " HTTP/1.1\r\nHost: evil:" + std::to_string(port) +
                                   "\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(http_exchange(port, wrong_host),
              "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
    EXPECT_FALSE(stop_flag);
    const auto errors = take_json_errors();
    // Exactly one journal line for each of the two refused requests.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(has_line(errors, "Refused request from another site or host: " + target));
    // Static files are not API queries: any page may load them.
    EXPECT_NE(http_exchange(port, "GET /app.js HTTP/1.1\r\n\r\n").find("code"), std::string::npos);
}

}  // namespace
}  // namespace korvan::test
