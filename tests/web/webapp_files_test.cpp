// The shipped web application: every file the page loads, followed from
// index.html through the module imports, is served with its writer's type.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "web/in_process_server.h"

namespace korvan::test {
namespace {

using WebAppFiles = InProcessServer;

// The content type a browser needs for the file the target names.
std::string expected_type(const std::string& target) {
    // The root target has no extension to look at, so it is mapped to the page's HTML type
    // directly.
    if (target == "/") {
        return "text/html; charset=UTF-8";
    }
    // extension() keeps the dot and takes only the last suffix, so "/lib/api.js" gives ".js"; a
    // target without a dot gives an empty string and ends at the empty result below.
    const std::string extension = std::filesystem::path(target).extension().string();
    if (extension == ".js") {
        return "application/javascript; charset=utf-8";
    }
    if (extension == ".css") {
        return "text/css; charset=UTF-8";
    }
    if (extension == ".svg") {
        return "image/svg+xml";
    }
    if (extension == ".png") {
        return "image/png";
    }
    // An empty type marks a file kind the test does not know; the crawl asserts on it instead of
    // checking a header it cannot predict.
    return "";
}

// Absolute targets of src/href attributes and workers, and relative module
// imports resolved against the folder of `target`.
std::vector<std::string> references(const std::string& target, const std::string& body) {
    // Each hit fills exactly one group: 1 is an absolute src/href path cut before any '#' or '?',
    // 2 an absolute Worker path in single quotes, 3 a "./" or "../" path after from or import,
    // with an optional parenthesis for import('...'). Static, so it is compiled once for all
    // calls.
    static const std::regex pattern(
        R"re((?:src|href)="(/[^"#?]*)"|Worker\('(/[^']+)'|(?:from|import)\s*\(?\s*'(\.{1,2}/[^']+)')re");
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched || (*it)[2].matched) {
            found.push_back((*it)[(*it)[1].matched ? 1 : 2].str());
        } else {
            // Example: "/lib/api.js" importing '../app.js' gives "/lib/../app.js", which
            // lexically_normal turns into "/app.js"; generic_string keeps forward slashes, so the
            // result matches the same target found elsewhere in the seen set.
            found.push_back((folder / (*it)[3].str()).lexically_normal().generic_string());
        }
    }
    return found;
}

// Breadth-first crawl from "/": each fetched body is scanned for further targets, and each new
// target is fetched once.
TEST_F(WebAppFiles, EveryFileThePageLoadsIsServedWithItsType) {
    // The js tree is copied into dir_ before start(); the 200 checks below depend on this copy.
    std::filesystem::copy(std::string(KORVAN_SOURCE_DIR) + "/js", dir_.path() + "/js",
                          std::filesystem::copy_options::recursive);
    const std::uint16_t port = start();
    ASSERT_NE(port, 0);

    // seen holds every target ever queued, so a file referenced from several places, or a cycle of
    // imports, is fetched once and the loop ends.
    std::set<std::string> seen = {"/"};
    std::deque<std::string> pending = {"/"};
    while (!pending.empty()) {
        const std::string target = pending.front();
        pending.pop_front();
        const std::string answer = http_get(port, target);
        // rfind at position 0 only tests the start, so the status line must be the very first
        // bytes of the answer.
        ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << target;
        const std::string type = expected_type(target);
        ASSERT_FALSE(type.empty()) << "unexpected file kind: " << target;
        // Matching the header with its CRLFs on both sides keeps a longer type value from passing.
        EXPECT_NE(answer.find("\r\nContent-Type: " + type + "\r\n"), std::string::npos) << target;
        const std::size_t body_at = answer.find("\r\n\r\n");
        ASSERT_NE(body_at, std::string::npos) << target;
        // The body begins after the first blank line; +4 skips the CRLFCRLF itself.
        const std::string body = answer.substr(body_at + 4);
        EXPECT_FALSE(body.empty()) << target;
        for (const std::string& next : references(target, body)) {
            if (seen.insert(next).second) {
                pending.push_back(next);
            }
        }
    }
    // These targets show that the crawl reached the stylesheet, the app module and its library
    // imports; more than ten files guards against the pattern matching too little.
    EXPECT_TRUE(seen.count("/app.js"));
    EXPECT_TRUE(seen.count("/css/app.css"));
    EXPECT_TRUE(seen.count("/lib/api.js"));
    EXPECT_TRUE(seen.count("/lib/ticker.js"));
    EXPECT_GT(seen.size(), 10u);
    EXPECT_TRUE(take_json_errors().empty());
}

// The page reads its data files (parameter catalogue, state words, commands)
// with fetch; they are served whole because ".json" contains ".js".
TEST_F(WebAppFiles, CatalogueDataFilesAreServedWhole) {
    const std::filesystem::path source = std::string(KORVAN_SOURCE_DIR) + "/js";
    std::filesystem::copy(source, dir_.path() + "/js", std::filesystem::copy_options::recursive);
    const std::uint16_t port = start();
    ASSERT_NE(port, 0);
    int files = 0;
    // Only the top level of the catalogue folder is listed, and only ".json" files are fetched.
    for (const auto& entry : std::filesystem::directory_iterator(source / "catalogue")) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const std::string target = "/catalogue/" + entry.path().filename().string();
        std::string bytes;
        ASSERT_TRUE(read_whole_file(entry.path().string(), bytes)) << target;
        const std::string answer = http_get(port, target);
        ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << target;
        const std::size_t body_at = answer.find("\r\n\r\n");
        ASSERT_NE(body_at, std::string::npos) << target;
        // Full equality, not a prefix check, so a shortened or altered body fails.
        EXPECT_EQ(answer.substr(body_at + 4), bytes) << target;
        ++files;
    }
    // Exactly three data files are expected; adding or removing one means changing this count.
    EXPECT_EQ(files, 3);
    EXPECT_TRUE(take_json_errors().empty());
}

}  // namespace
}  // namespace korvan::test
