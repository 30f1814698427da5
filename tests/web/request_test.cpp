/*
 * Tests the request side of the web server: command_number reads the cmd= value out of a URL, and
 * read_request turns one raw chunk into a web_request plus any answer owed at once. read_request
 * returns how many body bytes are still missing: Content-Length 10 with only "abc" received gives
 * 7, and a complete body gives 0. Uploads get their ok answer immediately while the request is
 * kept for later dispatch. Configuration downloads (2 and 3) are answered from the chunk alone and
 * leave the URL empty. The request text reaches json_journal only while console_shown is set.
 */
#include "web/request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/flags.h"
#include "ui/journal.h"

namespace korvan {
namespace {

using namespace std::string_literals;

// A URL with no cmd= at all gives -1, an empty number gives 0, and a minus sign is read as part of
// the number, so -3 comes back negative rather than being refused.
TEST(CommandNumber, ReadsTheNumberAfterTheCommandPrefix) {
    EXPECT_EQ(command_number("/tuning/device?id=-1&cmd=41&speed=2"), 41);
    EXPECT_EQ(command_number("/tuning/device?id=-1&cmd=7"), 7);
    EXPECT_EQ(command_number("/tuning/device?id=-1&cmd="), 0);
    EXPECT_EQ(command_number("/tuning/device?id=-1&cmd=-3"), -3);
    EXPECT_EQ(command_number("/tuning/device?id=-1&configset"), -1);
    EXPECT_EQ(command_number("/index.html"), -1);
}

// Port 8080 in the context matches the Host header of every chunk below.
long read(const std::string& chunk, std::string& answer, web_request& request) {
    return read_request(chunk.data(), chunk.size(), answer, request, RequestContext{8080});
}

// Content-Length 10 with three body bytes returns 7, the bytes still owed. The ok answer is
// written already, and content_type keeps the space that followed the colon.
TEST(ReadRequest, UploadIsAnsweredAtOnceAndKeptForLater) {
    std::string answer;
    web_request request;
    const std::string chunk =
        "POST /tuning/device?id=-1&cmd=4 HTTP/1.1\r\nHost: localhost:8080\r\n"
        "Content-Type: text/plain\r\nContent-Length: 10\r\n\r\nabc";
    EXPECT_EQ(read(chunk, answer, request), 7);
    EXPECT_NE(answer.find(R"({"result":"ok","description":""})"), std::string::npos);
    EXPECT_EQ(request.url, "/tuning/device?id=-1&cmd=4");
    EXPECT_EQ(request.body, "abc");
    EXPECT_EQ(request.content_length, 10);
    EXPECT_EQ(request.content_type, " text/plain");
}

// The s suffix keeps the NUL inside the literal; all three bytes arrive and the body is taken byte
// for byte, so the result is 0.
TEST(ReadRequest, BodyMayHoldZeroBytes) {
    std::string answer;
    web_request request;
    const std::string chunk =
        "POST /tuning/device?id=-1&cmd=71 HTTP/1.1\r\nHost: localhost:8080\r\n"
        "Content-Length: 3\r\n\r\n\x01\x00\x02"s;
    EXPECT_EQ(read(chunk, answer, request), 0);
    EXPECT_EQ(request.body, std::string("\x01\x00\x02", 3));
}

// Only the first header block counts: the text after the blank line stays body, so the length
// stays 22 rather than 99.
TEST(ReadRequest, HeaderNamesInTheBodyAreNotHeaders) {
    std::string answer;
    web_request request;
    const std::string chunk =
        "POST /tuning/device?id=-1&cmd=4 HTTP/1.1\r\nHost: localhost:8080\r\n"
        "Content-Length: 22\r\n\r\nContent-Length: 99\r\n\r\n";
    EXPECT_EQ(read(chunk, answer, request), 0);
    EXPECT_EQ(request.content_length, 22);
}

// Both numbers answer with the config.ini attachment from the chunk alone; the empty url shows
// that nothing is left to process after the connection closes.
TEST(ReadRequest, ConfigurationDownloadNumbersAnswerWithAnAttachment) {
    for (const char* number : {"2", "3"}) {
        std::string answer;
        web_request request;
        read(std::string("POST /tuning/device?id=-1&cmd=") + number +
                 " HTTP/1.1\r\nHost: localhost:8080\r\n\r\n",
             answer, request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                               "Content-Type: text/plain; charset=UTF-8\r\n"
                               "Content-disposition: attachment; filename=config.ini\r\n"
                               "Content-transfer-encoding: text\r\nContent-Length: ",
                               0),
                  0u);
        EXPECT_TRUE(request.url.empty());
    }
}

// Of the two reads, only the one made while console_shown is true leaves a record. The first 14
// characters of its text precede the request itself. Both journal switches are turned off at the
// end so that later tests start from a silent journal.
TEST(ReadRequest, RequestTextIsJournaledOnlyWhileTheWindowShowsIt) {
    json_journal.set_enabled(true);
    json_journal.set_kind_enabled(true, 1);
    std::string answer;
    web_request request;
    read("GET /x HTTP/1.1\r\n\r\n", answer, request);
    console_shown = true;
    read("GET /y HTTP/1.1\r\n\r\n", answer, request);
    console_shown = false;
    std::vector<DebugRecord> records;
    json_journal.take_all(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, kind_json_in);
    EXPECT_EQ(records[0].text.substr(14), "GET /y HTTP/1.1\r\n\r\n");
    json_journal.set_enabled(false);
    json_journal.set_kind_enabled(false, 1);
}

}  // namespace
}  // namespace korvan
