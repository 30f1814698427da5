// What the browser meets first: the web application's files served from the
// working folder, and the refusal of requests that come from another site.
#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "e2e/device_flow.h"

namespace korvan::test::e2e {
namespace {

using WebPage = DeviceFlow;

// One file the web application serves: the URL path, the file's path under js/ in the source
// folder, and the full Content-Type header line expected for it.
struct PageFile {
    std::string target;
    std::string file;  // under js/
    std::string content_type;
};

TEST_F(WebPage, ApplicationFilesAreServedAsTheyAreOnDisk) {
    ASSERT_NO_FATAL_FAILURE(start_korvan({}));
    const PageFile files[] = {
        {"/", "index.html", "Content-Type: text/html; charset=UTF-8\r\n"},
        {"/app.js", "app.js", "Content-Type: application/javascript; charset=utf-8\r\n"},
        {"/css/app.css", "css/app.css", "Content-Type: text/css; charset=UTF-8\r\n"},
        {"/img/icon.svg", "img/icon.svg", "Content-Type: image/svg+xml\r\n"},
    };
    // Each file is compared byte for byte with its copy under KORVAN_SOURCE_DIR/js, korvan having
    // been started with --workdir KORVAN_SOURCE_DIR.
    for (const PageFile& page : files) {
        std::string expected;
        const std::string path = KORVAN_SOURCE_DIR "/js/" + page.file;
        ASSERT_TRUE(read_whole_file(path, expected)) << path;
        const HttpReply reply = korvan_->get(page.target);
        EXPECT_EQ(reply.code, 200) << page.target;
        // The expected header ends with its CRLF, so the whole line must match, charset spelling
        // included.
        EXPECT_NE(reply.head.find(page.content_type), std::string::npos) << reply.head;
        EXPECT_EQ(reply.body, expected) << page.target;
    }
    // Nothing outside the application's folder.
    EXPECT_EQ(korvan_->get("/../README.md").code, 404);
    EXPECT_EQ(korvan_->get("/css/../../README.md").code, 404);
    EXPECT_EQ(korvan_->get("/no-such-page.html").code, 404);
}

// Requests a page of another site could make the browser send.
struct ForeignRequest {
    std::string name;
    std::string text;  // "PORT" stands for korvan's port
};

TEST_F(WebPage, RequestsFromAnotherSiteGetNotFound) {
    ASSERT_NO_FATAL_FAILURE(start_korvan({}));
    const std::string port = std::to_string(korvan_->http_port());
    const std::string body =
        R"({"config":[{"key":"zona1","subvalues":[{"value":"9","index":1}]}]})";
    // Each case carries one sign of another site: a foreign Origin, Sec-Fetch-Site cross-site, or
    // a foreign Host. The exit, download and configset cases check that commands with effects are
    // refused the same way.
    const ForeignRequest requests[] = {
        {"origin",
         "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHost: localhost:PORT\r\n"
         "Origin: http://attacker.example\r\n\r\n"},
        {"fetch site",
         "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHost: localhost:PORT\r\n"
         "Sec-Fetch-Site: cross-site\r\n\r\n"},
        {"host",
         "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHost: attacker.example:PORT"
         "\r\n\r\n"},
        {"exit",
         "GET /tuning/device?id=-1&exit HTTP/1.1\r\nHost: localhost:PORT\r\n"
         "Origin: http://attacker.example\r\n\r\n"},
        {"configuration download",
         "POST /tuning/device?id=-1&cmd=2 HTTP/1.1\r\n"
         "Host: localhost:PORT\r\nOrigin: http://attacker.example\r\n"
         "Content-Length: 0\r\n\r\n"},
        {"configuration change",
         "POST /tuning/device?id=-1&configset HTTP/1.1\r\nHost: localhost:PORT\r\n"
         "Origin: http://attacker.example\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body},
    };
    for (const ForeignRequest& request : requests) {
        std::string text = request.text;
        // Replaces every PORT with the HTTP port; each search restarts from the front, and the
        // loop ends because the port's digits never spell PORT.
        for (std::size_t at = text.find("PORT"); at != std::string::npos; at = text.find("PORT")) {
            text.replace(at, 4, port);
        }
        const HttpReply reply = korvan_->send(text);
        // Each refusal is a 404 with an empty body.
        EXPECT_EQ(reply.code, 404) << request.name;
        EXPECT_EQ(reply.body, "") << request.name;
    }
    // Still running, nothing changed; our own page is answered.
    EXPECT_EQ(api("version=1"), R"({ "result":{"version":"5.2.38","core":"win2"} })");
    EXPECT_EQ(api("configstate=zona1"), R"({"result":{"config":[ ]}})");
    const HttpReply own = korvan_->send(
        "GET /tuning/device?id=-1&version=1 HTTP/1.1\r\nHost: "
        "127.0.0.1:" +
        port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n\r\n");
    EXPECT_EQ(own.code, 200);
}

}  // namespace
}  // namespace korvan::test::e2e
