/*
 * Tests the device state resets, the status refresh, event decoding and the UTC calendar. The
 * DeviceReset fixture counts calls to the link-reset hook and uses ScopedPorts so that port
 * discovery offers only /dev/pts/6. fill loads a state with a value in every part, and then
 * reset_all and reset_session are checked to show which fields each one clears and that each calls
 * the hook once. refresh_status is checked over a table of port and login pairs. store_events is
 * checked on hand-built little-endian 15-byte records, and utc_calendar on times from before 1970
 * up to the largest unsigned 32-bit value.
 */
#include "device/device_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "device/calendar.h"
#include "device/device_test_support.h"

namespace korvan {
namespace {

// Counts the calls made through the link-reset hook; SetUp sets it back to 0 so each test counts
// only its own resets.
int link_resets = 0;
void count_link_reset() {
    ++link_resets;
}

// Puts something into every part that a reset may or may not touch.
void fill(DeviceState& state) {
    // Every value differs from what a reset writes ("", "0", "false", 0, empty maps), so a field a
    // reset skips keeps a visible mark.
    set_entry(state.config, "zona5", "1");
    mark_received(state.config, "zona5");
    queue_write(state.config, "zona5", "1");
    state.tmt.t01 = "staged";
    state.tmt.t06["1"] = "2";
    state.logged_in = true;
    state.cfg_expected = 5;
    state.cfg_received = 4;
    state.block_total = 3;
    state.block_received = 2;
    state.log_total = 40;
    state.log_count = 10;
    state.block_kind = 7;
    state.block_next = 8;
    StatusRecord& sd = state.sd;
    // status_idle differs from status_no_connection, so a full reset must overwrite it while the
    // short reset must leave it.
    sd.status = status_idle;
    sd.devtype = "A1";
    for (std::string* text :
         {&sd.rcfg, &sd.rmsg, &sd.rlog, &sd.rupd, &sd.cfg_progress, &sd.msg, &sd.log, &sd.logmax,
          &sd.upd, &sd.sim, &sd.modem, &sd.xcpu, &sd.tamper, &sd.date, &sd.temp_server.ip}) {
        *text = "9";
    }
    sd.update = "true";
    // com holds a quoted string, which is why the raw literal keeps its quotes.
    sd.com = R"("old")";
    sd.part[1] = "2";
    sd.lm[1] = {"a", "b"};
}

class DeviceReset : public ::testing::Test {
  protected:
    void SetUp() override {
        link_resets = 0;
        // Keeps the hook that was there before so TearDown can put it back; without that, later
        // tests would keep counting into link_resets.
        saved_hook = set_link_reset_hook(count_link_reset);
    }
    void TearDown() override { set_link_reset_hook(saved_hook); }

    LinkResetHook saved_hook = nullptr;

    // ScopedPorts lives as long as the fixture, so during each test discovery sees only this one
    // port and no real ones.
    test::ScopedPorts ports{{"/dev/pts/6"}};
    DeviceState state;
};

TEST_F(DeviceReset, ResetAllEmptiesEverythingAndListsThePorts) {
    fill(state);
    reset_all(state);
    const StatusRecord& sd = state.sd;
    // After a full reset the progress texts read "0", the telemetry texts are empty, update is
    // "false", and the maps and counters are emptied.
    EXPECT_EQ(sd.status, status_no_connection);
    EXPECT_EQ(sd.devtype, "");
    for (const std::string* text : {&sd.rcfg, &sd.rmsg, &sd.rlog, &sd.rupd, &sd.cfg_progress,
                                    &sd.msg, &sd.log, &sd.logmax, &sd.upd}) {
        EXPECT_EQ(*text, "0");
    }
    for (const std::string* text :
         {&sd.sim, &sd.modem, &sd.xcpu, &sd.tamper, &sd.date, &sd.temp_server.ip}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_EQ(sd.update, "false");
    // The port list is rebuilt from discovery as a quoted string holding the one port ScopedPorts
    // offers.
    EXPECT_EQ(sd.com, R"("/dev/pts/6")");
    EXPECT_TRUE(sd.part.empty());
    EXPECT_TRUE(sd.lm.empty());
    EXPECT_TRUE(state.config.cfg.empty());
    EXPECT_TRUE(state.config.update_cfg.empty());
    EXPECT_TRUE(state.config.waiting_to_write_cfg.empty());
    EXPECT_EQ(state.tmt.t01, "");
    EXPECT_TRUE(state.tmt.t06.empty());
    EXPECT_FALSE(state.logged_in);
    for (const auto* counter : {&state.cfg_expected, &state.cfg_received, &state.block_total,
                                &state.block_received, &state.log_total, &state.log_count}) {
        // These counters are read through load(), while block_kind and block_next below are
        // compared as plain values.
        EXPECT_EQ(counter->load(), 0);
    }
    EXPECT_EQ(state.block_kind, 0);
    EXPECT_EQ(state.block_next, 0);
    // A full reset calls the link-reset hook exactly once.
    EXPECT_EQ(link_resets, 1);
}

TEST_F(DeviceReset, ResetSessionKeepsTelemetryIndicationsAndPorts) {
    fill(state);
    // The short reset clears progress, update, modem and xcpu, the configuration, the login and
    // the counters, but keeps status, devtype, sim, com, part and the staged telemetry.
    reset_session(state);
    const StatusRecord& sd = state.sd;
    for (const std::string* text : {&sd.rcfg, &sd.rmsg, &sd.rlog, &sd.rupd, &sd.cfg_progress,
                                    &sd.msg, &sd.log, &sd.logmax, &sd.upd}) {
        EXPECT_EQ(*text, "0");
    }
    EXPECT_EQ(sd.update, "false");
    EXPECT_EQ(sd.modem, "");
    EXPECT_EQ(sd.xcpu, "");
    // Untouched by the short reset:
    EXPECT_EQ(sd.status, status_idle);
    EXPECT_EQ(sd.devtype, "A1");
    EXPECT_EQ(sd.sim, "9");
    EXPECT_EQ(sd.com, R"("old")");
    EXPECT_EQ(sd.part.at(1), "2");
    EXPECT_EQ(state.tmt.t01, "staged");
    // Configuration, login and counters as after a full reset:
    EXPECT_TRUE(state.config.cfg.empty());
    EXPECT_TRUE(state.config.update_cfg.empty());
    EXPECT_TRUE(state.config.waiting_to_write_cfg.empty());
    EXPECT_FALSE(state.logged_in);
    EXPECT_EQ(state.cfg_received, 0);
    EXPECT_EQ(state.log_total, 0);
    // The short reset calls the hook once too.
    EXPECT_EQ(link_resets, 1);
}

// One table row: the port and login inputs and the status refresh_status must give for them.
struct RefreshCase {
    bool port_open;
    bool logged_in;
    std::int32_t status;
};

// Bools stream as digits, so the row {true, true, status_idle} prints as 11-> followed by the
// status number.
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.port_open << c.logged_in << "->" << c.status;
}

class RefreshStatus : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshStatus, FollowsPortAndLogin) {
    DeviceState state;
    // Starting from status_reading_events makes every row overwrite it: a closed port gives
    // status_no_port whatever the login, and an open port gives idle or not-logged-in depending on
    // logged_in.
    state.sd.status = status_reading_events;
    state.logged_in = GetParam().logged_in;
    refresh_status(state, GetParam().port_open);
    EXPECT_EQ(state.sd.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, RefreshStatus,
                         ::testing::Values(RefreshCase{false, false, status_no_port},
                                           RefreshCase{false, true, status_no_port},
                                           RefreshCase{true, false, status_not_logged_in},
                                           RefreshCase{true, true, status_idle}));

// Builds one 15-byte record: time and id take four bytes each and code takes two, lowest byte
// first, then one byte each for g, z, u, ex and status; code 903 (0x0387) becomes 0x87, 0x03.
std::vector<std::uint8_t> event_bytes(std::uint32_t time, std::uint32_t id, std::uint16_t code,
                                      std::uint8_t g, std::uint8_t z, std::uint8_t u,
                                      std::uint8_t ex, std::uint8_t status) {
    return {static_cast<std::uint8_t>(time),
            static_cast<std::uint8_t>(time >> 8),
            static_cast<std::uint8_t>(time >> 16),
            static_cast<std::uint8_t>(time >> 24),
            static_cast<std::uint8_t>(id),
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 24),
            static_cast<std::uint8_t>(code),
            static_cast<std::uint8_t>(code >> 8),
            g,
            z,
            u,
            ex,
            status};
}

TEST(StoreEvents, ReadsWholeLittleEndianRecordsAfterTheCount) {
    DeviceState state;
    // Five stale entries show that the records replace the list rather than add to it.
    state.events.resize(5);
    // The two-byte count says 99, but only two whole records follow it, and the test expects
    // exactly two.
    std::vector<std::uint8_t> bytes = {99, 0};  // the count is not trusted
    // Code 0x0082 reads back as event 130; the second record uses the largest time and g value.
    for (const auto& record : {event_bytes(0x5F5E1000, 0x01020304, 0x0082, 1, 2, 3, 4, 0x21),
                               event_bytes(0xFFFFFFFF, 7, 903, 255, 0, 9, 8, 0x00)}) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // Fourteen bytes is one short of a record, so this tail is dropped.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});  // short tail
    store_events(state, bytes);
    ASSERT_EQ(state.events.size(), 2u);
    const EventRecord& first = state.events[0];
    EXPECT_EQ(first.time, 0x5F5E1000u);
    EXPECT_EQ(first.event_id, 0x01020304u);
    EXPECT_EQ(first.event, 130);
    EXPECT_EQ(first.g, 1);
    EXPECT_EQ(first.z, 2);
    EXPECT_EQ(first.u, 3);
    EXPECT_EQ(first.ex, 4);
    EXPECT_EQ(first.status, 0x21);
    EXPECT_EQ(state.events[1].time, 0xFFFFFFFFu);
    EXPECT_EQ(state.events[1].event, 903);
    EXPECT_EQ(state.events[1].g, 255);
}

TEST(StoreEvents, TooFewBytesLeaveTheListEmpty) {
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 0},
          std::vector<std::uint8_t>(16, 0)}) {
        DeviceState state;
        state.events.resize(3);
        store_events(state, bytes);
        EXPECT_TRUE(state.events.empty()) << bytes.size();
    }
}

TEST(StatusText, SetsOneTextOfTheRecord) {
    DeviceState state;
    // The member pointer chooses which text of the record is set.
    set_status_text(state, &StatusRecord::rupd, "2");
    EXPECT_EQ(state.sd.rupd, "2");
}

struct CalendarCase {
    std::int64_t seconds;
    std::string date;
    std::string time;
};

void PrintTo(const CalendarCase& c, std::ostream* os) {
    *os << c.seconds;
}

class UtcCalendar : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(UtcCalendar, GivesDateAndTimeWithoutZoneShift) {
    const CalendarTime time = utc_calendar(GetParam().seconds);
    EXPECT_EQ(calendar_date_text(time), GetParam().date);
    EXPECT_EQ(calendar_time_text(time), GetParam().time);
}

// The rows cover the epoch, one second before it, the leap day of 2000, a recent time, the end of
// 2099, and 4294967295, the largest time an unsigned 32-bit event field can hold.
INSTANTIATE_TEST_SUITE_P(Table, UtcCalendar,
                         ::testing::Values(CalendarCase{0, "01.01.1970", "00:00:00"},
                                           CalendarCase{-1, "31.12.1969", "23:59:59"},
                                           CalendarCase{951782400, "29.02.2000", "00:00:00"},
                                           CalendarCase{1600000000, "13.09.2020", "12:26:40"},
                                           CalendarCase{4102444799, "31.12.2099", "23:59:59"},
                                           CalendarCase{4294967295, "07.02.2106", "06:28:15"}));

}  // namespace
}  // namespace korvan
