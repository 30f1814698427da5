/*
 * Drives the serial link's open, read and write paths through the LinkTest fixture, whose line can
 * fail an open, fail a read, be unplugged or be fed bytes, and which counts opens and open ports.
 * Each test calls open_port, read_bytes or write_bytes, then checks the shared state they leave:
 * port_closed, send_sf, restart_count, last_rx_tick, rx_count, the device status and login, and
 * the reported errors.
 */
#include "link/serial_link.h"

#include <gtest/gtest.h>

#include <ostream>

#include "link_fixture.h"

namespace korvan {
namespace {

using test::LinkTest;

class SerialLink : public LinkTest {};

// A bare kernel name gets /dev/ put in front, and a path is opened as given.
TEST_F(SerialLink, OpensKernelNamesUnderDevAndPathsAsGiven) {
    ASSERT_TRUE(open_port("ttyACM0"));
    EXPECT_EQ(line->last_path(), "/dev/ttyACM0");
    ASSERT_TRUE(open_port("/dev/pts/7"));
    EXPECT_EQ(line->last_path(), "/dev/pts/7");
}

TEST_F(SerialLink, OpenStartsSilenceWatchAndSchedulesRestart) {
    // The clock is advanced first so that last_rx_tick visibly takes the time of the open, and
    // restart_count is set so that its reset to 0 shows.
    clock.advance(5000);
    restart_count = 2;
    ASSERT_TRUE(open_port("ttyACM0"));
    EXPECT_FALSE(port_closed());
    EXPECT_TRUE(send_sf);
    EXPECT_EQ(restart_count, 0);
    EXPECT_EQ(last_rx_tick, clock.now_ms());
}

// A second open closes the first port, so two opens leave one port open.
TEST_F(SerialLink, ReopenClosesTheOldPortFirst) {
    ASSERT_TRUE(open_port("ttyACM0"));
    ASSERT_TRUE(open_port("ttyACM1"));
    EXPECT_EQ(line->opens(), 2);
    EXPECT_EQ(line->open_ports(), 1);
}

struct OpenFailure {
    platform::PortOpen result;
    const char* message;
    friend std::ostream& operator<<(std::ostream& out, const OpenFailure& c) {
        return out << c.message;
    }
};

class SerialLinkOpenFailure : public LinkTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(SerialLinkOpenFailure, ReportsAndLeavesNoPortOpen) {
    // A successful first open shows that a failing reopen still closes the old port. send_sf is
    // cleared to show that a failed open does not set it, and each failure reports exactly its one
    // message.
    ASSERT_TRUE(open_port("ttyACM0"));
    send_sf = false;
    line->set_open_result(GetParam().result);
    EXPECT_FALSE(open_port("ttyACM1"));
    EXPECT_TRUE(port_closed());
    EXPECT_EQ(line->open_ports(), 0);
    EXPECT_FALSE(send_sf);
    EXPECT_EQ(errors(), std::vector<std::string>{GetParam().message});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkOpenFailure,
    ::testing::Values(OpenFailure{platform::PortOpen::open_failed, "Error Open COM"},
                      OpenFailure{platform::PortOpen::setup_failed, "Error SetCommTimeouts"}));

TEST_F(SerialLink, WriteAndReadFailWithNoPortOpen) {
    EXPECT_FALSE(write_bytes(as_bytes("x")));
    EXPECT_FALSE(read_bytes());
}

// An unplugged line makes the read fail, close the port and put the device back to status 1,
// logged out.
TEST_F(SerialLink, VanishedDeviceClosesThePortAndResetsTheState) {
    open();
    device.sd.status = 3;
    device.logged_in = true;
    line->unplug();
    EXPECT_FALSE(read_bytes());
    EXPECT_TRUE(port_closed());
    EXPECT_EQ(device.sd.status, 1);
    EXPECT_FALSE(device.logged_in);
    EXPECT_EQ(line->open_ports(), 0);
}

// A failed read that is not an unplug keeps the port open, and the next read delivers the three
// fed bytes.
TEST_F(SerialLink, OtherReadErrorsAreIgnored) {
    open();
    line->fail_next_read();
    EXPECT_FALSE(read_bytes());
    EXPECT_FALSE(port_closed());
    line->feed("abc");
    EXPECT_TRUE(read_bytes());
    EXPECT_EQ(rx_count, 3u);
}

// 1500 fed bytes take two reads: 1024, then the remaining 476.
TEST_F(SerialLink, ReadsAtMost1024Bytes) {
    open();
    line->feed(std::string(1500, 'x'));
    EXPECT_TRUE(read_bytes());
    EXPECT_EQ(rx_count, 1024u);
    EXPECT_TRUE(read_bytes());
    EXPECT_EQ(rx_count, 476u);
}

// Raw output is journaled only when the journal, the raw-output kind and console_shown are all on,
// so the first write leaves nothing. Text after its first 14 characters shows the frame with its
// start and end bytes as <START> and <END>.
TEST_F(SerialLink, RawBytesGoToTheJournalOnlyWhileShownAndSwitchedOn) {
    open();
    pk7_journal.set_enabled(true);
    pk7_journal.set_kind_enabled(true, kind_pk7_out_raw - 1);
    ASSERT_TRUE(write_bytes(as_bytes("~0005A\x7F")));
    std::vector<DebugRecord> records;
    pk7_journal.take_all(records);
    EXPECT_TRUE(records.empty());
    console_shown = true;
    ASSERT_TRUE(write_bytes(as_bytes("~0005A\x7F")));
    pk7_journal.take_all(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, kind_pk7_out_raw);
    EXPECT_EQ(records[0].text.substr(14), "<START>0005A<END>");
}

}  // namespace
}  // namespace korvan
