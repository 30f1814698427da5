// The korvan program as a process: how it starts, refuses a second copy and ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/files.h"

#include "support/test_support.h"

namespace korvan::test {
namespace {

using namespace std::chrono_literals;

std::uint16_t port_of(const std::string& address_line) {
    const std::size_t colon = address_line.rfind(':');
    return colon == std::string::npos
               ? 0
               : static_cast<std::uint16_t>(std::stoi(address_line.substr(colon + 1)));
}

class Lifecycle : public ::testing::Test {
  protected:
    // Every run is headless, opens no browser and works in dir_, with extra options appended.
    // runtime_ goes to isolated_env separately, and copies given the same runtime_ path see each
    // other.
    std::vector<std::string> args(std::vector<std::string> extra) const {
        std::vector<std::string> all = {KORVAN_BINARY, "--headless", "--no-browser", "--workdir",
                                        dir_.path()};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    TempDir dir_;
    TempDir runtime_;
};

TEST_F(Lifecycle, PrintsItsAddressAndEndsWhenThePageStopsPolling) {
    // Nothing polls, so the one-second idle timeout should end the run with status 0 well inside
    // the 15-second wait.
    ChildProcess korvan(args({"--idle-timeout", "1"}), isolated_env(runtime_.path()));
    const std::string address = korvan.read_stdout_line(10s);
    EXPECT_EQ(address.rfind("http://localhost:", 0), 0u) << address;
    EXPECT_EQ(korvan.wait_exit(15s), 0);
}

TEST_F(Lifecycle, ExitQueryEndsTheProcess) {
    dir_.write("js/index.html", "<html></html>");
    ChildProcess korvan(args({}), isolated_env(runtime_.path()));
    const std::uint16_t port = port_of(korvan.read_stdout_line(10s));
    ASSERT_NE(port, 0);
    // The root path serves js/index.html from the work folder written above.
    EXPECT_NE(http_get(port, "/").find("<html></html>"), std::string::npos);
    EXPECT_NE(http_get(port, "/tuning/device?id=-1&exit").find(R"({"result":"ok")"),
              std::string::npos);
    EXPECT_EQ(korvan.wait_exit(10s), 0);
}

// A display that is named but cannot be opened (a stale ssh -X, another
// user's session) is found before the window toolkit starts, which would
// abort the program: korvan says so and serves on without a window.
TEST_F(Lifecycle, UnreachableDisplayMeansNoWindowAndTheServerRuns) {
    const std::string display_number = "4711";
    // Skips if a socket for that display already exists, since the display would then open.
    if (std::filesystem::exists("/tmp/.X11-unix/X" + display_number)) {
        GTEST_SKIP() << "an X server listens on :" << display_number;
    }
    dir_.write("js/index.html", "<html></html>");
    auto env = isolated_env(runtime_.path());
    env["DISPLAY"] = ":" + display_number;
    // Wayland and the Qt platform are cleared so only DISPLAY is tried. --headless is left out, so
    // a window would otherwise be attempted.
    env["WAYLAND_DISPLAY"] = "";
    env["QT_QPA_PLATFORM"] = "";
    ChildProcess korvan({KORVAN_BINARY, "--no-browser", "--workdir", dir_.path()}, env);
    const std::uint16_t port = port_of(korvan.read_stdout_line(10s));
    ASSERT_NE(port, 0) << korvan.stderr_text();
    EXPECT_NE(http_get(port, "/").find("<html></html>"), std::string::npos);
    http_get(port, "/tuning/device?id=-1&exit");
    EXPECT_EQ(korvan.wait_exit(10s), 0);
    EXPECT_NE(korvan.stderr_text().find("korvan: the display \":4711\" cannot be opened: "),
              std::string::npos)
        << korvan.stderr_text();
    EXPECT_NE(korvan.stderr_text().find("; running without the window, as with --headless\n"),
              std::string::npos);
}

TEST_F(Lifecycle, SecondCopyIsRefusedAndTheFirstKeepsServing) {
    ChildProcess first(args({}), isolated_env(runtime_.path()));
    const std::uint16_t port = port_of(first.read_stdout_line(10s));
    ASSERT_NE(port, 0);
    // The second copy shares the first one's runtime_ path, so it sees the first running and exits
    // 1 with that single stderr line.
    ChildProcess second(args({}), isolated_env(runtime_.path()));
    EXPECT_EQ(second.wait_exit(10s), 1);
    EXPECT_EQ(second.stderr_text(), "The program is already running\n");
    EXPECT_TRUE(first.running());
    EXPECT_NE(http_get(port, "/tuning/device?id=-1&version=1").find("5.2.38"), std::string::npos);
    http_get(port, "/tuning/device?id=-1&exit");
    EXPECT_EQ(first.wait_exit(10s), 0);
}

TEST_F(Lifecycle, SecondStartOpensTheBrowserOnTheRunningCopy) {
    ChildProcess first(args({}), isolated_env(runtime_.path()));
    const std::string address = first.read_stdout_line(10s);
    ASSERT_NE(port_of(address), 0);
    // A stand-in for the desktop's URL opener that notes what it was given.
    TempDir bin;
    const std::string opened = bin.path() + "/opened";
    // The script writes to a .part file and then renames it, so the poll below never reads a
    // half-written line.
    bin.write("xdg-open", "#!/bin/sh\necho \"$1\" > " + opened + ".part && mv " + opened +
                              ".part " + opened + "\n");
    std::filesystem::permissions(bin.path() + "/xdg-open", std::filesystem::perms::owner_all);
    auto env = isolated_env(runtime_.path());
    // bin comes first on PATH so this xdg-open is the one found. The second copy leaves out
    // --no-browser.
    env["PATH"] = bin.path() + ":/usr/bin:/bin";
    ChildProcess second({KORVAN_BINARY, "--headless", "--workdir", dir_.path()}, env);
    EXPECT_EQ(second.wait_exit(10s), 1);
    EXPECT_EQ(second.stderr_text(), "The program is already running\n");
    std::string seen;
    // Polls up to 200 times at 50 ms, ten seconds in all, for the script's file.
    for (int tries = 0; tries < 200 && !read_whole_file(opened, seen); ++tries) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(seen, address + "\n");
    http_get(port_of(address), "/tuning/device?id=-1&exit");
    EXPECT_EQ(first.wait_exit(10s), 0);
    // The address goes with the copy that left it.
    EXPECT_FALSE(std::filesystem::exists(runtime_.path() + "/korvan.url"));
}

TEST_F(Lifecycle, JournalOptionEchoesErrorsOnStandardError) {
    // The unknown path is reported to the journal. With --journal it must also appear on stderr
    // once the two-second idle timeout ends the run.
    ChildProcess korvan(args({"--journal", "--idle-timeout", "2"}), isolated_env(runtime_.path()));
    const std::uint16_t port = port_of(korvan.read_stdout_line(10s));
    http_get(port, "/no/such/page");
    EXPECT_EQ(korvan.wait_exit(15s), 0);
    EXPECT_NE(korvan.stderr_text().find("GET UNKNOWN QUERY: /no/such/page"), std::string::npos);
}

TEST_F(Lifecycle, HelpAndBadOptions) {
    // --help prints usage and exits 0. A non-numeric --idle-timeout exits 2 and names the option,
    // and so does a work folder that does not exist.
    ChildProcess help({KORVAN_BINARY, "--help"}, {});
    EXPECT_NE(help.read_stdout_line(10s).find("Usage: korvan"), std::string::npos);
    EXPECT_EQ(help.wait_exit(10s), 0);
    ChildProcess bad({KORVAN_BINARY, "--idle-timeout", "soon"}, {});
    EXPECT_EQ(bad.wait_exit(10s), 2);
    EXPECT_NE(bad.stderr_text().find("--idle-timeout"), std::string::npos);
    ChildProcess nowhere({KORVAN_BINARY, "--workdir", dir_.path() + "/missing"},
                         isolated_env(runtime_.path()));
    EXPECT_EQ(nowhere.wait_exit(10s), 2);
}

}  // namespace
}  // namespace korvan::test
