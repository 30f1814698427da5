// Shared set-up of the link tests: a fake serial line behind the port seam, a
// manual clock, and every process-wide link and device variable put back to
// its start before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/frames.h"
#include "link/link_state.h"
#include "link/link_steps.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/clock.h"
#include "platform/fake_port.h"
#include "support/test_support.h"
#include "ui/journal.h"

namespace korvan::test {

// Polls `done` every few milliseconds until it holds or `limit` passes: for
// what another thread does, never a measure of how long it took.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string text_of(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

inline Bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Device-side error lines posted so far (stamps removed).
inline std::vector<std::string> take_pk7_errors() {
    return take_journal_texts(pk7_error_journal);
}

// "~" + content + 0x7F, unescaped.
inline std::string framed(const std::string& content) {
    return "~" + content + "\x7F";
}

// Puts every process-wide link and device variable back to its start.
inline void reset_everything() {
    reset_link_and_device();
}

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        line = std::make_shared<platform::FakeLine>();
        platform::use_port_opener(platform::fake_port_opener(line));
        platform::use_clock(&clock);
        reset_everything();
    }

    void TearDown() override {
        reset_everything();
        platform::use_port_opener(nullptr);
        platform::use_clock(nullptr);
    }

    // Opens the fake port and, unless asked to keep it, takes the restart
    // command that every open schedules off the wire.
    void open(bool keep_restart = false) {
        ASSERT_TRUE(open_port("ttyFAKE0"));
        if (!keep_restart) {
            send_sf = false;
        }
    }

    static std::vector<std::string> errors() { return take_pk7_errors(); }

    // Everything written since the last call, one string per write.
    std::vector<std::string> wire() {
        std::vector<std::string> texts;
        for (const Bytes& write : line->writes()) {
            texts.push_back(text_of(write));
        }
        line->clear_writes();
        return texts;
    }

    // One pass of the link loop on the manual clock.
    void tick() {
        clock.sleep_ms(1);
        receive_step();
        send_step();
    }

    std::shared_ptr<platform::FakeLine> line;
    platform::TestClock clock;
};

}  // namespace korvan::test
