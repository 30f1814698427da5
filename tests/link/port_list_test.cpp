// The kept port list: when it is listed afresh (the schedule on a test clock),
// and the port watch thread that keeps it, driven by a test clock and wakes.
#include "link/port_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "device/device_state.h"
#include "link/port_discovery.h"
#include "link_fixture.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace korvan {
namespace {

using test::wait_for;

// ---- the schedule ----

struct ScheduleStep {
    // Fields left out of a brace list stay zero, so {'r'} needs no times, an 'l' with no lasting
    // is an instant listing, and {'?', 2000} expects a wait of zero, that is, due at once.
    char what;  // 'l' listed (at, lasting ms), 'r' read, 'c' changed (at), '?' ask at
    std::uint64_t at = 0;
    std::uint64_t lasting = 0;
    std::uint64_t expect_wait = 0;  // for '?'
};

// Each case is a named script of steps replayed in order on one fresh schedule.
struct ScheduleCase {
    std::string name;
    std::vector<ScheduleStep> steps;
};

// googletest uses PrintTo to show a parameter, so a failing case is reported by its name.
void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class RefreshSchedule : public ::testing::TestWithParam<ScheduleCase> {};

// Each '?' step checks one moment two ways: wait_ms must give the expected wait, and due must be
// true exactly when that wait is zero, so the two calls cannot disagree.
TEST_P(RefreshSchedule, ListsOnlyWhenReadAndAtMostAsOftenAsAllowed) {
    PortRefreshSchedule schedule;
    for (const ScheduleStep& step : GetParam().steps) {
        switch (step.what) {
            case 'l':
                // The listing passes the change count read just before it, so no change noted
                // earlier stays pending across a listing in the table; the separate test below
                // covers a change noted in between.
                schedule.listed(step.at, step.at + step.lasting, schedule.changes_seen());
                break;
            case 'r':
                schedule.read();
                break;
            case 'c':
                schedule.changed(step.at);
                break;
            default:
                // Any letter other than 'l', 'r' or 'c' is taken as a question.
                EXPECT_EQ(schedule.wait_ms(step.at), step.expect_wait) << "at " << step.at;
                EXPECT_EQ(schedule.due(step.at), step.expect_wait == 0) << "at " << step.at;
        }
    }
}

constexpr std::uint64_t kNever = PortRefreshSchedule::kNever;

// Worked cases: listed at 1000 and read, the wait is 1000 at 1000 and 1 at 1999, and it is due at
// 2000. A change at 1200 waits 100 ms to settle, and a second change at 1250 moves the wait at
// 1300 to 50. A 40 ms listing ending at 1040 keeps 2000 ms free, so it is due at 3040, but a
// change at 1040 brings it due at 2040. After a 1 ms listing, a change at 1001 is due at 1101.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshSchedule,
    ::testing::Values(
        ScheduleCase{"unread list is never listed again",
                     {{'l', 1000}, {'?', 1000, 0, kNever}, {'?', 60000, 0, kNever}}},
        ScheduleCase{"read list is listed a second after the last listing",
                     {{'l', 1000}, {'r'}, {'?', 1000, 0, 1000}, {'?', 1999, 0, 1}, {'?', 2000}}},
        ScheduleCase{"read long after: due at once",
                     {{'l', 1000}, {'?', 9000, 0, kNever}, {'r'}, {'?', 9000}}},
        ScheduleCase{"a listing starts the count again and waits for the next read",
                     {{'l', 1000}, {'r'}, {'l', 2000}, {'?', 3000, 0, kNever}, {'r'}, {'?', 3000}}},
        ScheduleCase{"a change is listed once it has settled",
                     {{'l', 1000}, {'r'}, {'c', 1200}, {'?', 1200, 0, 100}, {'?', 1300}}},
        ScheduleCase{
            "a burst of changes settles from its last",
            {{'l', 1000}, {'r'}, {'c', 1200}, {'c', 1250}, {'?', 1300, 0, 50}, {'?', 1350}}},
        ScheduleCase{"a change of an unread list waits for a read",
                     {{'l', 1000}, {'c', 1100}, {'?', 1300, 0, kNever}, {'r'}, {'?', 1300}}},
        ScheduleCase{"a slow listing keeps fifty times its length free",
                     {{'l', 1000, 40}, {'r'}, {'?', 1040, 0, 2000}, {'?', 3040}}},
        ScheduleCase{"but a change still gets a listing within a second",
                     {{'l', 1000, 40}, {'r'}, {'c', 1040}, {'?', 1140, 0, 900}, {'?', 2040}}},
        ScheduleCase{"a quick listing after a change",
                     {{'l', 1000, 1}, {'r'}, {'c', 1001}, {'?', 1001, 0, 100}, {'?', 1101}}}));

// The change count is taken as a listing starts, and the change is noted before that listing is
// recorded. The listing passes the older count, so the change stays pending and, once read, it is
// due again kSettleMs after the change at 1000.
TEST(RefreshSchedule, AChangeNotedWhileListingStaysPending) {
    PortRefreshSchedule schedule;
    schedule.listed(1000, 1000, schedule.changes_seen());
    schedule.read();
    const std::uint64_t seen = schedule.changes_seen();  // a listing starts
    schedule.changed(1000);                              // the port went meanwhile
    schedule.listed(1000, 1000, seen);
    schedule.read();
    EXPECT_TRUE(schedule.due(1000 + PortRefreshSchedule::kSettleMs));
}

// ---- the kept list and the watch ----

// Discovery over extra ports only, with a probe the test steers and counts.
class KeptPortList : public ::testing::Test {
  protected:
    // The sysfs root points nowhere, so discovery finds only the two extra ports. Installing the
    // setup lists them at once, which probes each one and leaves probes_ at 2 before any test body
    // runs.
    void SetUp() override {
        platform::use_clock(&clock_);
        PortDiscoverySetup setup;
        setup.sysfs_root = "/nonexistent/korvan-sysfs";
        setup.extra_ports = {"/dev/pts/71", "/dev/pts/72"};
        // The probe runs on whichever thread lists, so its count and busy_ are guarded by lock_.
        // It reports a port as openable unless its path is in busy_.
        setup.can_open = [this](const std::string& path) {
            std::lock_guard<std::mutex> hold(lock_);
            ++probes_;
            return busy_.count(path) == 0;
        };
        set_port_discovery_setup(setup);
    }
    // The watch is stopped before the discovery setup and the clock it uses are removed.
    void TearDown() override {
        stop_watch();
        set_port_discovery_setup({});
        platform::use_clock(nullptr);
    }

    // The listing counter is read before the thread starts, so listings() counts only this test's
    // listings. The assert waits until the watch reports running, so the steps that follow act on
    // a running watch.
    void start_watch() {
        listings_before_ = port_watch_listings();
        watch_ = std::thread(port_watch_main);
        ASSERT_TRUE(wait_for(port_watch_running));
    }
    // The wake lets the watch see stop_flag without waiting out its sleep. The flag is cleared
    // after the join, so a later thread in the same process does not stop at once.
    void stop_watch() {
        if (watch_.joinable()) {
            stop_flag = true;
            wake_port_watch();
            watch_.join();
            stop_flag = false;
        }
    }
    // The ports by their listed names; the probe sees the paths they open with.
    void set_busy(const std::set<std::string>& names) {
        std::lock_guard<std::mutex> hold(lock_);
        busy_.clear();
        for (const std::string& name : names) {
            // busy_ holds the paths from serial_port_path, because the probe is handed paths, not
            // names.
            busy_.insert(platform::serial_port_path(name));
        }
    }
    // Listings of the watch since the test began (one process may run several tests).
    std::uint64_t listings() const { return port_watch_listings() - listings_before_; }
    int probes() {
        std::lock_guard<std::mutex> hold(lock_);
        return probes_;
    }

    platform::TestClock clock_;
    std::thread watch_;
    std::mutex lock_;
    std::set<std::string> busy_;
    int probes_ = 0;
    std::uint64_t listings_before_ = 0;
};

// Reads keep returning the list made at setup even after port 71 is marked busy. Neither five
// wakes nor 999 ms on the clock bring a listing. At exactly 1000 ms a single listing probes both
// ports again, which makes 4 probes, and drops the busy port.
TEST_F(KeptPortList, ReadsNeverListAndTheWatchListsOnlyOnceASecondHasPassed) {
    EXPECT_EQ(probes(), 2) << "the setup lists at once";
    start_watch();
    set_busy({"/dev/pts/71"});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kept_port_list(), R"("/dev/pts/71","/dev/pts/72")");
    }
    // However often it is woken, the watch lists nothing before its time.
    for (int i = 0; i < 5; ++i) {
        wake_port_watch();
    }
    clock_.advance(999);
    wake_port_watch();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probes(), 2);
    EXPECT_EQ(listings(), 0u);

    clock_.advance(1);
    wake_port_watch();
    ASSERT_TRUE(wait_for([this] { return listings() == 1; }));
    EXPECT_EQ(kept_port_list(), R"("/dev/pts/72")");
    EXPECT_EQ(probes(), 4);
}

// With no read, 60 s on the clock still brings no listing. The read that follows returns the stale
// list at once, and the listing it asks for then drops busy port 72.
TEST_F(KeptPortList, AListNobodyReadsIsNotListedAgain) {
    start_watch();
    clock_.advance(60000);
    wake_port_watch();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(listings(), 0u);
    // The next read finds it old and has it listed, without waiting for it.
    set_busy({"/dev/pts/72"});
    EXPECT_EQ(kept_port_list(), R"("/dev/pts/71","/dev/pts/72")");
    ASSERT_TRUE(wait_for([this] { return listings() == 1; }));
    EXPECT_EQ(kept_port_list(), R"("/dev/pts/71")");
}

// reset_all copies the kept list into state.sd.com without probing. kSettleMs on the clock is then
// enough for the watch to list, and with both ports busy the list becomes empty.
TEST_F(KeptPortList, AResetHasItListedAfreshWithoutWaitingASecond) {
    start_watch();
    set_busy({"/dev/pts/71", "/dev/pts/72"});
    DeviceState state;
    reset_all(state);  // as when our own port was let go
    EXPECT_EQ(state.sd.com, R"("/dev/pts/71","/dev/pts/72")") << "the kept list, not a listing";
    clock_.advance(PortRefreshSchedule::kSettleMs);
    wake_port_watch();
    ASSERT_TRUE(wait_for([this] { return listings() == 1; }));
    enumerate_ports(state);
    EXPECT_EQ(state.sd.com, "");
}

// No watch runs here, so the empty second list can only come from set_extra_ports listing on the
// caller's thread before enumerate_ports reads the list.
TEST_F(KeptPortList, AChangedSetupIsListedAtOnceOnTheCallersThread) {
    set_extra_ports({"/dev/pts/73"});
    DeviceState state;
    enumerate_ports(state);
    EXPECT_EQ(state.sd.com, R"("/dev/pts/73")");
}

}  // namespace
}  // namespace korvan
