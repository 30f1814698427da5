/*
 * Checks how usable serial ports are found and listed. list_usable_ports walks a sysfs tree for
 * ttys whose USB ids match one of two device kinds, adds the configured extra ports, asks can_open
 * about each candidate, runs one holder search over those that opened, and returns the rest as a
 * comma-separated list of quoted names. FakeSysfs builds such a tree in a temp folder, and
 * ProbeLog stands in for the open check. Pseudo-terminals and child processes give the real probe
 * and the holder search something to find. The last test runs the port watch thread on a test
 * clock and checks that a new device node updates the kept list.
 */
#include "link/port_discovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "device/device_state.h"
#include "link/port_list.h"
#include "link_fixture.h"
#include "platform/clock.h"
#include "platform/port_probe.h"
#include "platform/pty.h"
#include "support/test_support.h"
#include "ui/journal.h"

namespace korvan {
namespace {

using test::wait_for;

namespace fs = std::filesystem;

// A sysfs tree in a temp folder: USB devices under a root hub, their ttys, and
// class/tty links pointing at them as the kernel lays them out.
class FakeSysfs {
  public:
    // Each tree starts with the usb1 folder and its ids, under which every fake device is placed,
    // plus an empty class/tty folder.
    FakeSysfs() {
        dir_.write("devices/usb1/idVendor", "1d6b\n");
        dir_.write("devices/usb1/idProduct", "0002\n");
        fs::create_directories(root() + "/class/tty");
    }

    std::string root() const { return dir_.path(); }

    // A CDC-ACM port: tty folder under the interface, ids on the device above it.
    void add_acm(const std::string& name, const std::string& vendor, const std::string& product) {
        // The counter gives each port its own device folder: 1-1, 1-2 and so on.
        const std::string device = "devices/usb1/1-" + std::to_string(++devices_);
        add_usb_device(device, vendor, product);
        // The tty folder sits inside the interface folder, so its device link reaches the
        // interface, with the ids one level above.
        add_tty(name, device + "/" + interface_of(device) + "/tty/" + name);
    }

    // A USB-to-serial port: one more level between the interface and the tty.
    void add_usb_serial(const std::string& name, const std::string& vendor,
                        const std::string& product) {
        const std::string device = "devices/usb1/1-" + std::to_string(++devices_);
        add_usb_device(device, vendor, product);
        // Here the device link reaches the port's own folder inside the interface, two levels
        // below the ids.
        add_tty(name, device + "/" + interface_of(device) + "/" + name + "/tty/" + name);
    }

    void add_virtual(const std::string& name) {
        // Virtual terminals sit outside usb1 and get no device link.
        add_tty(name, "devices/virtual/tty/" + name, false);
    }

  private:
    static std::string interface_of(const std::string& device) {
        // Device folder 1-3 gives interface 1-3:1.0.
        return fs::path(device).filename().string() + ":1.0";
    }

    void add_usb_device(const std::string& device, const std::string& vendor,
                        const std::string& product) {
        dir_.write(device + "/idVendor", vendor + "\n");
        dir_.write(device + "/idProduct", product + "\n");
    }

    // A tty of real hardware links to its device (the folder above its "tty"
    // folder); a virtual terminal has no such link.
    void add_tty(const std::string& name, const std::string& folder, bool hardware = true) {
        // Every tty gets the same dev text.
        dir_.write(folder + "/dev", "166:0\n");
        if (hardware) {
            fs::create_directory_symlink("../..", root() + "/" + folder + "/device");
        }
        // class/tty/<name> goes two levels up from class/tty and then down to the tty folder.
        fs::create_directory_symlink("../../" + folder, root() + "/class/tty/" + name);
    }

    test::TempDir dir_;
    // Numbers the device folders; a number is never reused within one tree.
    int devices_ = 0;
};

// The probe as the tests see it: every path opens unless listed busy.
struct ProbeLog {
    // Paths whose probe fails; every other path opens.
    std::set<std::string> busy;
    // Each probed path in call order, so tests can check which candidates were tried.
    std::vector<std::string> probed;

    // The returned function captures this log by pointer, so the log must outlive any setup that
    // uses it.
    std::function<bool(const std::string&)> probe() {
        return [this](const std::string& path) {
            probed.push_back(path);
            return busy.count(path) == 0;
        };
    }
};

PortDiscoverySetup setup_for(const FakeSysfs& sysfs, ProbeLog& log,
                             std::vector<std::string> extra = {}) {
    PortDiscoverySetup setup;
    setup.sysfs_root = sysfs.root();
    setup.dev_root = "/dev";
    // Ports are probed as /dev/<name>, as the expected probe logs show.
    setup.extra_ports = std::move(extra);
    setup.can_open = log.probe();
    return setup;
}

TEST(PortDiscovery, ListsOnlyPortsOfBothDeviceKindsInNameOrder) {
    FakeSysfs sysfs;
    sysfs.add_acm("ttyACM1", "0483", "5740");
    sysfs.add_acm("ttyACM0", "0E8D", "0003");  // ids compared without case
    sysfs.add_acm("ttyACM2", "0483", "0003");  // vendor of one kind, product of the other
    sysfs.add_usb_serial("ttyUSB0", "0403", "6001");
    sysfs.add_usb_serial("ttyUSB1", "0483", "5740");
    sysfs.add_virtual("tty0");
    sysfs.add_virtual("ttyS0");
    ProbeLog log;
    // Of these, only the pairs 0483/5740 and 0e8d/0003 match. sysfs ports are listed by bare name
    // in name order, and only matching ports are probed.
    EXPECT_EQ(list_usable_ports(setup_for(sysfs, log)), R"("ttyACM0","ttyACM1","ttyUSB1")");
    EXPECT_EQ(log.probed,
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB1"}));
}

TEST(PortDiscovery, HubIdsAboveAPortDoNotMakeItADevicePort) {
    FakeSysfs sysfs;
    sysfs.add_acm("ttyACM0", "1d6b", "0001");
    ProbeLog log;
    // A port whose own device has these ids is not listed, leaving the empty string.
    EXPECT_EQ(list_usable_ports(setup_for(sysfs, log)), "");
}

// Which probes fail, and the list expected from three matching ports.
struct BusyCase {
    std::set<std::string> busy;
    std::string expected;
};

// Gives gtest a short label for each case.
void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.busy.size() << " busy -> " << c.expected;
}

class PortDiscoveryBusy : public ::testing::TestWithParam<BusyCase> {};

TEST_P(PortDiscoveryBusy, SkipsPortsInUseWithoutStrayCommas) {
    FakeSysfs sysfs;
    for (const char* name : {"ttyACM0", "ttyACM1", "ttyACM2"}) {
        sysfs.add_acm(name, "0483", "5740");
    }
    ProbeLog log;
    log.busy = GetParam().busy;
    // Busy ports anywhere in the order leave no leading, doubled or trailing comma.
    EXPECT_EQ(list_usable_ports(setup_for(sysfs, log)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortDiscoveryBusy,
    ::testing::Values(BusyCase{{}, R"("ttyACM0","ttyACM1","ttyACM2")"},
                      BusyCase{{"/dev/ttyACM0"}, R"("ttyACM1","ttyACM2")"},
                      BusyCase{{"/dev/ttyACM1"}, R"("ttyACM0","ttyACM2")"},
                      BusyCase{{"/dev/ttyACM2"}, R"("ttyACM0","ttyACM1")"},
                      BusyCase{{"/dev/ttyACM0", "/dev/ttyACM2"}, R"("ttyACM1")"},
                      BusyCase{{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2"}, ""}));

TEST(PortDiscovery, ExtraPortsFollowInTheirOrderAndNoPortIsListedTwice) {
    FakeSysfs sysfs;
    sysfs.add_acm("ttyACM0", "0483", "5740");
    ProbeLog log;
    log.busy = {"/dev/pts/9"};
    // Extras follow the sysfs ports and are listed by full path. The empty entry, the second
    // /dev/pts/4 and /dev/ttyACM0 (already found through sysfs) are skipped before probing;
    // /dev/pts/9 is probed but busy.
    const auto setup = setup_for(
        sysfs, log, {"/dev/pts/4", "/dev/ttyACM0", "/dev/pts/9", "", "/dev/pts/2", "/dev/pts/4"});
    EXPECT_EQ(list_usable_ports(setup), R"("ttyACM0","/dev/pts/4","/dev/pts/2")");
    EXPECT_EQ(log.probed,
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/pts/4", "/dev/pts/9", "/dev/pts/2"}));
}

TEST(PortDiscovery, MissingSysfsGivesOnlyTheExtraPorts) {
    ProbeLog log;
    PortDiscoverySetup setup;
    // Without a readable sysfs tree the result is the extra ports alone.
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.extra_ports = {"/dev/pts/3"};
    setup.can_open = log.probe();
    EXPECT_EQ(list_usable_ports(setup), R"("/dev/pts/3")");
}

TEST(PortDiscovery, NamesAreEscapedInsideTheirQuotes) {
    ProbeLog log;
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.extra_ports = {R"(/tmp/a"b\c)"};
    setup.can_open = log.probe();
    // A quote and a backslash in a name each get a backslash in front.
    EXPECT_EQ(list_usable_ports(setup), R"("/tmp/a\"b\\c")");
}

TEST(PortDiscovery, RealProbeSkipsLockedAndMissingPorts) {
    FakeSysfs sysfs;
    for (const char* name : {"ttyACM0", "ttyACM1", "ttyACM2"}) {
        sysfs.add_acm(name, "0e8d", "0003");
    }
    test::TempDir dev;
    // Plain files stand in for device nodes; without can_open the real probe opens them.
    dev.write("ttyACM0", "");
    dev.write("ttyACM1", "");  // ttyACM2 has no device node
    const int holder = open((dev.path() + "/ttyACM0").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An exclusive flock on ttyACM0 makes the real probe treat it as busy until the holder closes
    // it.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    PortDiscoverySetup setup;
    setup.sysfs_root = sysfs.root();
    setup.dev_root = dev.path();
    EXPECT_EQ(list_usable_ports(setup), R"("ttyACM1")");
    close(holder);
    EXPECT_EQ(list_usable_ports(setup), R"("ttyACM0","ttyACM1")");
}

TEST(PortDiscovery, RealProbeOpensAFreePseudoTerminal) {
    platform::PtyPair pty;
    ASSERT_TRUE(platform::open_pty(pty));
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.extra_ports = {pty.slave_path, pty.slave_path + "-missing"};
    // The free slave is listed; the path with no node behind it is left out.
    EXPECT_EQ(list_usable_ports(setup), "\"" + pty.slave_path + "\"");
    platform::pty_close(pty.master);
}

TEST(PortDiscovery, SplitsThePortListAtCommasDroppingEmptyItems) {
    // Empty items from doubled or trailing commas are dropped, and an empty string gives no items.
    EXPECT_EQ(split_port_list("/dev/pts/1,,/dev/pts/2,"),
              (std::vector<std::string>{"/dev/pts/1", "/dev/pts/2"}));
    EXPECT_TRUE(split_port_list("").empty());
}

TEST(PortDiscovery, EnumeratePortsRewritesTheComText) {
    // The discovery setup is process-wide, so it is saved here and put back at the end.
    const PortDiscoverySetup saved = port_discovery_setup();
    ProbeLog log;
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.can_open = log.probe();
    set_port_discovery_setup(setup);
    set_extra_ports({"/dev/pts/7", "/dev/pts/8"});

    DeviceState state;
    state.sd.com = R"("old")";
    // The old text is replaced, not added to, by the list built from the extra ports.
    enumerate_ports(state);
    EXPECT_EQ(state.sd.com, R"("/dev/pts/7","/dev/pts/8")");
    set_port_discovery_setup(saved);
}

// ---- the one search for other holders ----

// A pseudo-terminal with nobody on its slave side, closed at the end.
struct FreePty {
    FreePty() { EXPECT_TRUE(platform::open_pty(pty)); }
    ~FreePty() { platform::pty_close(pty.master); }
    const std::string& path() const { return pty.slave_path; }
    platform::PtyPair pty;
};

TEST(PortDiscovery, OneSearchFindsEveryCandidateAnotherProcessHolds) {
    FreePty a;
    FreePty b;
    FreePty c;
    // Opened without a lock or an exclusive terminal: only the search sees it.
    test::ChildProcess holder({"/bin/sh", "-c", "exec sleep 60 3<" + a.path() + " 4<" + c.path()},
                              {});
    ASSERT_TRUE(holder.started());
    // The child opens the terminals after it starts, so the test waits until the holder search can
    // see c before listing.
    ASSERT_TRUE(wait_for([&] { return platform::find_port_holder(c.path()).found; }));

    std::vector<std::vector<std::string>> searches;
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.extra_ports = {a.path(), b.path(), c.path()};
    // Records each holder search so the test can check that one search covered all three
    // candidates.
    setup.find_holders = [&](const std::vector<std::string>& paths) {
        searches.push_back(paths);
        return platform::find_port_holders(paths);
    };
    pk7_error_journal.set_enabled(true);
    // Every free pseudo-terminal opens, so all three reach the search, and only b, which nobody
    // holds, is listed.
    EXPECT_EQ(list_usable_ports(setup), "\"" + b.path() + "\"");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0], setup.extra_ports);
    EXPECT_TRUE(test::take_journal_texts(pk7_error_journal).empty())
        << "listing journals nothing; opening a held port does";

    // The search returns one entry per path in the order given, including an entry for a path that
    // does not exist.
    const std::vector<platform::PortHolder> holders =
        platform::find_port_holders({a.path(), b.path(), c.path(), "/nonexistent/tty"});
    ASSERT_EQ(holders.size(), 4u);
    for (const std::size_t held : {0u, 2u}) {
        EXPECT_TRUE(holders[held].found) << held;
        EXPECT_EQ(holders[held].program, "sleep");
        EXPECT_EQ(holders[held].id, holder.pid());
    }
    EXPECT_FALSE(holders[1].found);
    EXPECT_FALSE(holders[3].found);
    holder.kill_now();
}

TEST(PortDiscovery, NoSearchWhenNoCandidateOpens) {
    int searches = 0;
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.extra_ports = {"/nonexistent/tty1", "/nonexistent/tty2"};
    setup.find_holders = [&](const std::vector<std::string>& paths) {
        ++searches;
        return std::vector<platform::PortHolder>(paths.size());
    };
    EXPECT_EQ(list_usable_ports(setup), "");
    // Neither path exists, so no candidate opens and no holder search runs.
    EXPECT_EQ(searches, 0);
}

// Per the table below, when the port's third field is true both numbers must match; when it is
// false the first number alone decides.
struct SameDeviceCase {
    platform::DeviceIdentity port;
    platform::DeviceIdentity open_file;
    bool same;
};

class SameDevice : public ::testing::TestWithParam<SameDeviceCase> {};

TEST_P(SameDevice, TerminalsOfAnotherTerminalFolderAreNotOurs) {
    EXPECT_EQ(platform::is_same_device(GetParam().port, GetParam().open_file), GetParam().same);
}

// Devices (major, minor) as numbers: 136:3 a terminal, 166:0 a USB port.
constexpr std::uint64_t kPts3 = (136u << 8) | 3u;
// (136 << 8) | 3 = 34819 and (166 << 8) | 0 = 42496; adding 1 gives the next minor number under
// the same major.
constexpr std::uint64_t kAcm0 = (166u << 8) | 0u;

INSTANTIATE_TEST_SUITE_P(
    Table, SameDevice,
    ::testing::Values(SameDeviceCase{{kPts3, 25, true}, {kPts3, 25}, true},
                      SameDeviceCase{{kPts3, 25, true}, {kPts3, 90}, false},
                      SameDeviceCase{{kPts3, 25, true}, {kPts3 + 1, 25}, false},
                      SameDeviceCase{{kAcm0, 5, false}, {kAcm0, 5}, true},
                      SameDeviceCase{{kAcm0, 5, false}, {kAcm0, 77}, true},
                      SameDeviceCase{{kAcm0, 5, false}, {kAcm0 + 1, 5}, false}));

// A terminal folder of its own, as a container has, mounted by a child in
// new namespaces; reachable from here through the child's root.
class OtherTerminalFolder {
  public:
    // The child creates new user and mount namespaces, mounts a fresh devpts instance on a temp
    // folder, prints ready, then sleeps so the mount stays.
    OtherTerminalFolder()
        : child_({"/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
                  "mount -t devpts -o newinstance,ptmxmode=0666 devpts " + dir_.path() +
                      " && echo ready && exec sleep 60"},
                 {}) {
        // Ready only if the child started and its first line, read within 20 seconds, begins with
        // ready.
        ready_ = child_.started() &&
                 child_.read_stdout_line(std::chrono::seconds(20)).rfind("ready", 0) == 0;
    }
    ~OtherTerminalFolder() {
        for (int fd : masters_) {
            close(fd);
        }
        child_.kill_now();
    }
    bool ready() const { return ready_; }

    // Takes terminals of that folder until one numbered `number`: its path.
    std::string terminal_numbered(unsigned number) {
        // Through /proc/<pid>/root this process sees the folder as the child mounted it.
        const std::string folder =
            "/proc/" + std::to_string(child_.pid()) + "/root" + dir_.path() + "/";
        // Each ptmx open takes the next free number in that folder, and every master stays open so
        // no number is freed for reuse. After 4096 tries, or on any failure, the result is an
        // empty string.
        for (int i = 0; i < 4096; ++i) {
            const int master = open((folder + "ptmx").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master < 0) {
                return "";
            }
            masters_.push_back(master);
            unsigned got = 0;
            int unlock = 0;
            // TIOCGPTN reads the terminal's number; TIOCSPTLCK with 0 unlocks it so the slave side
            // can be opened.
            if (ioctl(master, TIOCGPTN, &got) != 0 || ioctl(master, TIOCSPTLCK, &unlock) != 0) {
                return "";
            }
            if (got == number) {
                return folder + std::to_string(number);
            }
        }
        return "";
    }

  private:
    test::TempDir dir_;
    test::ChildProcess child_;
    bool ready_ = false;
    std::vector<int> masters_;
};

TEST(PortDiscovery, ATerminalHeldInAnotherTerminalFolderDoesNotMakeOursBusy) {
    FreePty ours;
    // The number is the last component of our slave path: a path ending in /5 gives 5.
    const unsigned number =
        static_cast<unsigned>(std::stoul(std::filesystem::path(ours.path()).filename().string()));
    OtherTerminalFolder other;
    if (!other.ready()) {
        GTEST_SKIP() << "no user and mount namespaces here";
    }
    // A terminal in the other folder with the same number as ours.
    const std::string theirs = other.terminal_numbered(number);
    ASSERT_FALSE(theirs.empty());

    // Same number, two folders: holding one leaves the other free.
    test::ChildProcess holder({"/bin/sh", "-c", "exec sleep 60 3<" + theirs}, {});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(wait_for([&] { return platform::find_port_holder(theirs).found; }));
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.extra_ports = {ours.path(), theirs};
    // theirs is held and left out, while ours, with the same number in another folder, is still
    // listed.
    EXPECT_EQ(list_usable_ports(setup), "\"" + ours.path() + "\"");
    holder.kill_now();
}

// ---- the kept list follows the device folder ----

// The port watch thread for one test, on the test's clock; stopped at the end.
class RunningWatch {
  public:
    // Starts port_watch_main at construction.
    RunningWatch() : thread_(port_watch_main) {}
    ~RunningWatch() {
        // The stop flag is set before the wake so the woken thread sees it; after the join, the
        // flag and the discovery setup are reset for later tests.
        stop_flag = true;
        wake_port_watch();
        thread_.join();
        stop_flag = false;
        set_port_discovery_setup({});
    }
    RunningWatch(const RunningWatch&) = delete;
    RunningWatch& operator=(const RunningWatch&) = delete;

  private:
    std::thread thread_;
};

TEST(KeptPortListWatch, ANewDeviceNodeIsListedWithoutWaitingASecond) {
    platform::TestClock clock;
    platform::use_clock(&clock);
    // Restores the real clock even when an ASSERT ends the test early; it is declared before the
    // watch, so it runs after the watch thread has been joined.
    struct RealClockAfter {
        ~RealClockAfter() { platform::use_clock(nullptr); }
    } real_clock_after;
    FakeSysfs sysfs;
    test::TempDir dev;
    sysfs.add_acm("ttyACM0", "0483", "5740");
    PortDiscoverySetup setup;
    setup.sysfs_root = sysfs.root();
    setup.dev_root = dev.path();
    // The node is what the probe opens: a port without one is not usable yet.
    setup.can_open = [](const std::string& path) { return std::filesystem::exists(path); };
    set_port_discovery_setup(setup);
    RunningWatch watch;
    ASSERT_TRUE(wait_for(port_watch_running));
    // Counters are read before the change so that only what follows it is compared.
    const std::uint64_t changes = port_changes_noted();
    const std::uint64_t listings = port_watch_listings();
    // ttyACM0 has no node in dev, so the kept list starts empty.
    EXPECT_EQ(kept_port_list(), "");

    sysfs.add_acm("ttyACM1", "0483", "5740");
    dev.write("ttyACM1", "");
    // The noted change is not listed at once: the list follows only after kSettleMs pass on the
    // test clock and the watch is woken.
    ASSERT_TRUE(wait_for([&] { return port_changes_noted() > changes; }));
    // Far less than the second of the periodic listing: only the change lists it.
    clock.advance(PortRefreshSchedule::kSettleMs);
    wake_port_watch();
    EXPECT_TRUE(wait_for([] { return kept_port_list() == R"("ttyACM1")"; }));
    // Exactly one listing, the one the change caused.
    EXPECT_EQ(port_watch_listings(), listings + 1);
}

}  // namespace
}  // namespace korvan
