// The address a second start opens: only a page address this program serves.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/instance_lock.h"
#include "support/test_support.h"
#include "web/server.h"

namespace korvan::test {
namespace {

TEST(PageAddress, OnlyOurOwnLoopbackPortsCount) {
    for (const char* good :
         {"http://localhost:8080", "http://localhost:8099", "http://127.0.0.1:8085"}) {
        EXPECT_TRUE(is_page_address(good)) << good;
    }
    for (const char* bad :
         {"http://localhost:8079", "http://localhost:8100", "http://localhost:80800",
          "http://localhost:", "http://localhost:8080/", "http://localhost:8080?x",
          "https://localhost:8080", "http://attacker.example:8080", "http://localhost.evil:8080",
          "http://localhost:+8080", "file:///etc/passwd", "--help", ""}) {
        EXPECT_FALSE(is_page_address(bad)) << bad;
    }
}

// The .url path sits beside the lock file and replaces its .lock suffix. Reading fails before
// anything is published. A symlink in its place is neither read nor followed: publishing replaces
// it with a plain file. Publishing an empty address removes the file.
TEST(InstanceAddress, IsReadOnlyFromAPlainFileOfOurOwn) {
    TempDir dir;
    const std::string path = platform::instance_address_path(dir.path() + "/korvan.lock");
    EXPECT_EQ(path, dir.path() + "/korvan.url");
    std::string address;
    EXPECT_FALSE(platform::read_instance_address(path, address));

    ASSERT_TRUE(platform::publish_instance_address(path, "http://localhost:8083"));
    ASSERT_TRUE(platform::read_instance_address(path, address));
    EXPECT_EQ(address, "http://localhost:8083");

    // A link put in its place is neither read nor written through.
    dir.write("elsewhere", "http://localhost:8090\n");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(dir.path() + "/elsewhere", path);
    EXPECT_FALSE(platform::read_instance_address(path, address));
    ASSERT_TRUE(platform::publish_instance_address(path, "http://localhost:8084"));
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    ASSERT_TRUE(platform::read_instance_address(path, address));
    EXPECT_EQ(address, "http://localhost:8084");

    EXPECT_TRUE(platform::publish_instance_address(path, ""));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace korvan::test
