// Runs the real server thread in this process on a free loopback port range,
// with the working directory switched to a temp folder holding js/.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "support/test_support.h"
#include "ui/journal.h"
#include "web/server.h"

namespace korvan::test {

// Error lines of the web side posted so far (stamps removed).
inline std::vector<std::string> take_json_errors() {
    return take_journal_texts(json_error_journal);
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& each : lines) {
        if (each == line) {
            return true;
        }
    }
    return false;
}

class InProcessServer : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        stop_flag = false;
        idle_timeout = 60;
        json_error_journal.set_enabled(true);
        first_port_ = free_port_range(20);
        ASSERT_NE(first_port_, 0);
    }

    void TearDown() override {
        stop();
        json_error_journal.set_enabled(false);
        std::filesystem::current_path(previous_dir_);
        stop_flag = false;
        idle_timeout = kDefaultIdleTimeout;
    }

    // Starts the server and waits until it is bound (0 when set-up failed).
    std::uint16_t start() {
        std::promise<std::uint16_t> bound;
        std::future<std::uint16_t> bound_port = bound.get_future();
        auto shared = std::make_shared<std::promise<std::uint16_t>>(std::move(bound));
        ServerSettings settings;
        settings.first_port = first_port_;
        settings.launch_browser = false;
        settings.limits = limits_;
        settings.clock = clock_;
        settings.on_bound = [shared](std::uint16_t port) { shared->set_value(port); };
        thread_ = std::thread([this, settings, shared] {
            result_ = server_thread_main(settings);
            if (result_ != 0) {
                shared->set_value(0);
            }
        });
        port_ = bound_port.get();
        return port_;
    }

    void stop() {
        stop_flag = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    TempDir dir_;
    std::filesystem::path previous_dir_;
    std::uint16_t first_port_ = 0;
    std::uint16_t port_ = 0;
    ServerLimits limits_;               // set before start()
    platform::Clock* clock_ = nullptr;  // set before start(); nullptr: the steady clock
    std::thread thread_;
    int result_ = -1;
};

}  // namespace korvan::test
