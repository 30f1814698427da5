/*
 * Tests the device side of configuration transfer on global state. handle_config_block parses a
 * received packet of key-value lines into device.config, counts the received lines, drives read
 * progress and reports bad lines to the pk7 error journal. write_config turns the write queue into
 * framed packets on command_queue, followed by an end frame. The fixture resets the device, its
 * config, the counters and the queue before and after each test, because all of them are shared
 * globals.
 */
#include "config/device_blocks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "config/config_model.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "link/link_fixture.h"
#include "link/packet_queue.h"
#include "ui/journal.h"

namespace korvan {
namespace {

std::vector<std::uint8_t> packet_of(const std::string& payload) {
    // The length field counts the payload plus its own four digits and the F: an 8-byte payload
    // gives "0013", zero-padded to four digits.
    const std::string length = std::to_string(payload.size() + 5);
    const std::string text = std::string(4 - length.size(), '0') + length + "F" + payload;
    return {text.begin(), text.end()};
}

class DeviceBlocks : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_all(device);
        {
            // The config and sd.update are reset under data_lock, the same lock the write tests
            // hold while filling the queue.
            std::lock_guard<std::recursive_mutex> hold(data_lock);
            device.config = ConfigModel{};
            device.sd.update = "false";
        }
        device.cfg_expected = 0;
        device.cfg_received = 0;
        command_queue.clear();
        // Enabled so errors() can collect what the block handler reports.
        pk7_error_journal.set_enabled(true);
    }
    static void block(const std::string& payload) { handle_config_block(packet_of(payload)); }
    static std::string value(const std::string& key) {
        return find_entry(device.config, normalize_key(key)).value;
    }
    static std::vector<std::string> errors() { return test::take_pk7_errors(); }
    static std::vector<std::string> queued() { return test::take_queued_frames(command_queue); }
};

TEST_F(DeviceBlocks, LastLineWithoutLineEndIsStoredToo) {
    // Unlike file loading, the last line of a block is stored even without a line end, and each
    // stored line is counted and marked received.
    block("zona1-1\r\nzona2-0");
    EXPECT_EQ(value("zona1"), "1");
    EXPECT_EQ(value("zona2"), "0");
    EXPECT_EQ(device.cfg_received, 2);
    EXPECT_EQ(device.config.update_cfg, (KeySet{"zona1", "zona2"}));
}

TEST_F(DeviceBlocks, LoneCrStaysInTheLineAndLfAloneEndsIt) {
    // A lone LF ends a line, so "ab-1\rx" is one line with key "ab". ZONA3 is lower-cased for the
    // stored key.
    block("ab-1\rx\nZONA3-1\n\n");
    EXPECT_EQ(value("ab"), "1x");  // CR removed from the value
    EXPECT_EQ(value("zona3"), "1");
    EXPECT_EQ(find_entry(device.config, "zona003").key, "zona3");
    EXPECT_EQ(device.cfg_received, 2);  // the empty line is not counted
}

TEST_F(DeviceBlocks, RangeStoresEveryKeyAndBackwardsRangeNothing) {
    // zona1:4 expands to zona1 through zona4. zona4:1 runs backwards and "abc:x" has no numeric
    // end, so both store nothing, yet all three lines are counted.
    block("zona1:4-1\r\nzona4:1-1\r\nabc:x-5\r\n");
    for (const char* key : {"zona1", "zona2", "zona3", "zona4"}) {
        EXPECT_EQ(value(key), "1") << key;
    }
    EXPECT_EQ(device.config.cfg.size(), 4u);
    EXPECT_EQ(device.config.update_cfg.size(), 4u);
    EXPECT_EQ(device.cfg_received, 3);
}

TEST_F(DeviceBlocks, RangeOfACorruptedLineIsRefusedNotExpanded) {
    // The range out1:4096 is accepted and fills 4096 keys. The huge range is reported with its key
    // and stored nowhere, though the line is still counted.
    block("out1:4096-7\r\nzona1:999999999-1\r\n");
    EXPECT_EQ(value("out4096"), "7");
    EXPECT_EQ(device.config.cfg.size(), 4096u);
    EXPECT_EQ(errors(),
              std::vector<std::string>{"config range too large, not stored: zona1:999999999"});
    EXPECT_EQ(device.cfg_received, 2);
}

TEST_F(DeviceBlocks, CountDrivesProgressWhileReading) {
    // With status 4, bc sets the expected count to 120. After bc plus 59 more lines, 60 of 120 are
    // in, so progress reads 50.
    device.sd.status = 4;
    block("bc-120\r\n");
    EXPECT_EQ(device.cfg_expected, 120);
    EXPECT_EQ(value("bc"), "120");
    std::string lines;
    for (int i = 1; i < 60; ++i) {
        lines += "p" + std::to_string(i) + "-0\r\n";
    }
    block(lines);
    EXPECT_EQ(device.cfg_received, 60);
    EXPECT_EQ(device.sd.cfg_progress, "50");
    EXPECT_EQ(device.sd.update, "false");  // not while reading
}

TEST_F(DeviceBlocks, EndLineEndsTheRead) {
    device.sd.status = 4;
    // The ec line is stored as "1" whatever it carries, moves the status from 4 to 3, resets
    // progress and sets update.
    block("bc-2\r\nzona1-1\r\nec-0\r\n");
    EXPECT_EQ(value("ec"), "1");
    EXPECT_EQ(device.sd.status, 3);
    EXPECT_EQ(device.sd.cfg_progress, "0");
    EXPECT_EQ(device.sd.update, "true");
}

TEST_F(DeviceBlocks, NonNumericCountStopsProgress) {
    device.sd.status = 4;
    // A count that is not a number leaves the expected count at 0 and progress at "0".
    block("bc-x\r\nzona1-1");
    EXPECT_EQ(device.cfg_expected, 0);
    EXPECT_EQ(device.sd.cfg_progress, "0");
}

TEST_F(DeviceBlocks, VersionLineAndKeysWithoutValue) {
    // The SV line sets sv and the modem, and cs1 sets xcpu. "sv12" has no dash, so it is reported,
    // but it is still counted.
    block("SV1.02\r\nsv12\r\ncs1-77\r\n-5\r\n");
    EXPECT_EQ(value("sv"), "1.02");
    EXPECT_EQ(device.sd.modem, "1.02");
    EXPECT_EQ(device.sd.xcpu, "77");
    // "Ключ sv12 не содержит значение"
    EXPECT_EQ(errors(), std::vector<std::string>{"\xCA\xEB\xFE\xF7 sv12 \xED\xE5 "
                                                 "\xF1\xEE\xE4\xE5\xF0\xE6\xE8\xF2 "
                                                 "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5"});
    EXPECT_EQ(device.cfg_received, 3);  // "-5" has an empty key: not counted
}

TEST_F(DeviceBlocks, WriteCutsBlocksPast300Bytes) {
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        for (int i = 0; i < 10; ++i) {
            // key "k0".."k9", "-", 35 characters, CR LF: 40 bytes
            queue_write(device.config, "k" + std::to_string(i), std::string(35, 'v'));
        }
        queue_write(device.config, "xxlt1", "skipped");
    }
    std::string too_long;
    ASSERT_TRUE(write_config(too_long));
    const std::vector<std::string> frames = queued();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].substr(0, 6), "~0325F");
    EXPECT_EQ(frames[0].size(), 320u + 7u);
    EXPECT_EQ(frames[1].substr(0, 6), "~0085F");
    EXPECT_EQ(frames[1].substr(6, 3), "k8-");
    EXPECT_EQ(frames[2], "~0007FEC\x7F");
    EXPECT_TRUE(device.config.waiting_to_write_cfg.empty());
    EXPECT_EQ(frames[0].find("xxlt"), std::string::npos);
    EXPECT_EQ(frames[1].find("xxlt"), std::string::npos);
}

TEST_F(DeviceBlocks, LongLineClosesTheBlockBeforeIt) {
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        queue_write(device.config, "a1", std::string(200, 'a'));  // 205 bytes
        queue_write(device.config, "b1", std::string(400, 'b'));  // 405 bytes
    }
    std::string too_long;
    ASSERT_TRUE(write_config(too_long));
    const std::vector<std::string> frames = queued();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], "~0210Fa1-" + std::string(200, 'a') + "\r\n\x7F");
    EXPECT_EQ(frames[1], "~0410Fb1-" + std::string(400, 'b') + "\r\n\x7F");
    EXPECT_EQ(frames[2], "~0007FEC\x7F");
}

TEST_F(DeviceBlocks, LineTooLongForAnyPacketFailsTheWholeWriteAndIsReported) {
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        queue_write(device.config, "a1", "1");
        queue_write(device.config, "big", std::string(503, 'x'));  // 509 bytes with "-" CR LF
        queue_write(device.config, "c1", "2");
    }
    std::string too_long;
    EXPECT_FALSE(write_config(too_long));
    EXPECT_EQ(too_long, "big");
    EXPECT_TRUE(queued().empty()) << "no part of a write the device cannot take whole";
    EXPECT_EQ(errors(), std::vector<std::string>{"config line too long, not sent: big"});
    EXPECT_EQ(device.config.waiting_to_write_cfg.size(), 3u);
}

}  // namespace
}  // namespace korvan
