#include "link/port_discovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "device/device_state.h"
#include "platform/pty.h"
#include "support/test_support.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// A sysfs tree in a temp folder: USB devices under a root hub, their ttys, and
// class/tty links pointing at them as the kernel lays them out.
class FakeSysfs {
  public:
    FakeSysfs() {
        dir_.write("devices/usb1/idVendor", "1d6b\n");
        dir_.write("devices/usb1/idProduct", "0002\n");
        fs::create_directories(root() + "/class/tty");
    }

    std::string root() const { return dir_.path(); }

    // A CDC-ACM port: tty folder under the interface, ids on the device above it.
    void add_acm(const std::string& name, const std::string& vendor, const std::string& product) {
        const std::string device = "devices/usb1/1-" + std::to_string(++devices_);
        add_usb_device(device, vendor, product);
        add_tty(name, device + "/" + interface_of(device) + "/tty/" + name);
    }

    // A USB-to-serial port: one more level between the interface and the tty.
    void add_usb_serial(const std::string& name, const std::string& vendor,
                        const std::string& product) {
        const std::string device = "devices/usb1/1-" + std::to_string(++devices_);
        add_usb_device(device, vendor, product);
        add_tty(name, device + "/" + interface_of(device) + "/" + name + "/tty/" + name);
    }

    void add_virtual(const std::string& name) {
        add_tty(name, "devices/virtual/tty/" + name, false);
    }

  private:
    static std::string interface_of(const std::string& device) {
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
        dir_.write(folder + "/dev", "166:0\n");
        if (hardware) {
            fs::create_directory_symlink("../..", root() + "/" + folder + "/device");
        }
        fs::create_directory_symlink("../../" + folder, root() + "/class/tty/" + name);
    }

    test::TempDir dir_;
    int devices_ = 0;
};

// The probe as the tests see it: every path opens unless listed busy.
struct ProbeLog {
    std::set<std::string> busy;
    std::vector<std::string> probed;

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
    EXPECT_EQ(list_usable_ports(setup_for(sysfs, log)), R"("ttyACM0","ttyACM1","ttyUSB1")");
    EXPECT_EQ(log.probed,
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB1"}));
}

TEST(PortDiscovery, HubIdsAboveAPortDoNotMakeItADevicePort) {
    FakeSysfs sysfs;
    sysfs.add_acm("ttyACM0", "1d6b", "0001");
    ProbeLog log;
    EXPECT_EQ(list_usable_ports(setup_for(sysfs, log)), "");
}

struct BusyCase {
    std::set<std::string> busy;
    std::string expected;
};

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
    const auto setup = setup_for(
        sysfs, log, {"/dev/pts/4", "/dev/ttyACM0", "/dev/pts/9", "", "/dev/pts/2", "/dev/pts/4"});
    EXPECT_EQ(list_usable_ports(setup), R"("ttyACM0","/dev/pts/4","/dev/pts/2")");
    EXPECT_EQ(log.probed,
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/pts/4", "/dev/pts/9", "/dev/pts/2"}));
}

TEST(PortDiscovery, MissingSysfsGivesOnlyTheExtraPorts) {
    ProbeLog log;
    PortDiscoverySetup setup;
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
    EXPECT_EQ(list_usable_ports(setup), R"("/tmp/a\"b\\c")");
}

TEST(PortDiscovery, RealProbeSkipsLockedAndMissingPorts) {
    FakeSysfs sysfs;
    for (const char* name : {"ttyACM0", "ttyACM1", "ttyACM2"}) {
        sysfs.add_acm(name, "0e8d", "0003");
    }
    test::TempDir dev;
    dev.write("ttyACM0", "");
    dev.write("ttyACM1", "");  // ttyACM2 has no device node
    const int holder = open((dev.path() + "/ttyACM0").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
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
    EXPECT_EQ(list_usable_ports(setup), "\"" + pty.slave_path + "\"");
    platform::pty_close(pty.master);
}

TEST(PortDiscovery, SplitsThePortListAtCommasDroppingEmptyItems) {
    EXPECT_EQ(split_port_list("/dev/pts/1,,/dev/pts/2,"),
              (std::vector<std::string>{"/dev/pts/1", "/dev/pts/2"}));
    EXPECT_TRUE(split_port_list("").empty());
}

TEST(PortDiscovery, EnumeratePortsRewritesTheComText) {
    const PortDiscoverySetup saved = port_discovery_setup();
    ProbeLog log;
    PortDiscoverySetup setup;
    setup.sysfs_root = "/nonexistent/korvan-sysfs";
    setup.can_open = log.probe();
    set_port_discovery_setup(setup);
    set_extra_ports({"/dev/pts/7", "/dev/pts/8"});

    DeviceState state;
    state.sd.com = R"("old")";
    enumerate_ports(state);
    EXPECT_EQ(state.sd.com, R"("/dev/pts/7","/dev/pts/8")");
    set_port_discovery_setup(saved);
}

}  // namespace
}  // namespace korvan
