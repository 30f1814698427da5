/*
 * Drives a Simulator through its pseudo-terminal slave path with SlavePort, which collects packets
 * and answers each non-receipt packet. It also runs the korvan-devsim program as a child process.
 * Tests open and close the line repeatedly, write configuration and read it back through
 * config_value, switch faults at run time, unplug and restart, and stop with no peer. Each
 * exchange writes a frame and waits for the device's 0005A receipt, with deadlines so that a
 * silent device fails the test instead of hanging it.
 */
#include "devsim/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "device_harness.h"
#include "slave_port.h"
#include "support/test_support.h"

namespace korvan::devsim {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::SlavePort;

bool has(const std::vector<std::string>& packets, const std::string& content) {
    return std::find(packets.begin(), packets.end(), content) != packets.end();
}

// Copies content into the lambda so the predicate outlives the argument. read_packets stops as
// soon as the collected packets include it.
auto seen(std::string content) {
    return [content](const std::vector<std::string>& packets) { return has(packets, content); };
}

SimOptions pty_options() {
    SimOptions options;
    options.device = test::quiet_settings();
    // A 200 ms telemetry period puts several L packets inside the 10 s read of the first test.
    options.device.telemetry_period_ms = 200;
    return options;
}

TEST(SimulatorPty, ServesAPortThatIsOpenedClosedAndReopened) {
    Simulator simulator(pty_options());
    ASSERT_TRUE(simulator.start());
    ASSERT_FALSE(simulator.slave_path().empty());

    SlavePort port;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(port.open(simulator.slave_path())) << round;
        ASSERT_TRUE(port.write("~0007FSF\x7f"));
        const std::vector<std::string> packets = port.read_packets(seen("0005A"), 5s);
        EXPECT_TRUE(has(packets, "0005A")) << round;
        port.close();
        // Waits for the simulator to see the hangup before the next round opens the path again.
        EXPECT_TRUE(eventually([&] { return !simulator.peer_connected(); }, 5s)) << round;
    }

    ASSERT_TRUE(port.open(simulator.slave_path()));
    ASSERT_TRUE(port.write("~0010FCF-11\x7f"));
    // The whole configuration and at least one telemetry report.
    const std::vector<std::string> read = port.read_packets(
        [](const std::vector<std::string>& packets) {
            // Stops only when both the ec-1 line and a packet of type L have been seen; the type
            // is the fifth byte, right after the 4-digit length.
            return has(packets, "0011Fec-1\r\n") &&
                   std::any_of(packets.begin(), packets.end(),
                               [](const std::string& p) { return p[4] == 'L'; });
        },
        10s);
    EXPECT_TRUE(has(read, "0011Fec-1\r\n"));
    EXPECT_TRUE(std::any_of(read.begin(), read.end(),
                            [](const std::string& p) { return p.substr(4, 4) == "Fbc-"; }));
    EXPECT_TRUE(std::any_of(read.begin(), read.end(),
                            [](const std::string& p) { return p.substr(4, 7) == "L+tmt00"; }));
    simulator.stop();
    EXPECT_FALSE(simulator.running());
}

TEST(SimulatorPty, WrittenConfigurationCanBeReadBack) {
    Simulator simulator(pty_options());
    ASSERT_TRUE(simulator.start());
    SlavePort port;
    ASSERT_TRUE(port.open(simulator.slave_path()));
    ASSERT_TRUE(port.write(test::frame('F', "zona2-0\r\nph2-+71234\r\n")));
    ASSERT_TRUE(port.write("~0007FEC\x7f"));
    std::string value;
    // Polled with eventually because the simulator handles the written frames on its own side.
    // zona2 is checked only after ph2 has arrived, since both came in the same frame.
    EXPECT_TRUE(
        eventually([&] { return simulator.config_value("ph2", value) && value == "+71234"; }, 5s));
    ASSERT_TRUE(simulator.config_value("zona2", value));
    EXPECT_EQ(value, "0");
    EXPECT_FALSE(simulator.config_value("nosuchkey", value));
}

TEST(SimulatorPty, FaultsSetAtRunTimeApply) {
    Simulator simulator(pty_options());
    ASSERT_TRUE(simulator.start());
    SlavePort port;
    ASSERT_TRUE(port.open(simulator.slave_path()));
    Faults faults;
    faults.silent = true;
    simulator.set_faults(faults);
    EXPECT_TRUE(simulator.faults().silent);
    ASSERT_TRUE(port.write("~0007FSF\x7f"));
    // The predicate never holds, so the read lasts the full 500 ms, and any packet at all fails
    // the test.
    EXPECT_TRUE(port.read_packets([](const auto&) { return false; }, 500ms).empty());
    // Default Faults switch silence off again, so the next frame is answered.
    simulator.set_faults(Faults{});
    ASSERT_TRUE(port.write("~0007FSF\x7f"));
    EXPECT_TRUE(has(port.read_packets(seen("0005A"), 5s), "0005A"));
}

TEST(SimulatorPty, UnplugClosesTheLine) {
    Simulator simulator(pty_options());
    ASSERT_TRUE(simulator.start());
    SlavePort port;
    ASSERT_TRUE(port.open(simulator.slave_path()));
    ASSERT_TRUE(port.write("~0007FSF\x7f"));
    ASSERT_TRUE(has(port.read_packets(seen("0005A"), 5s), "0005A"));
    simulator.unplug();
    // The unplug shows on the host side as a hangup or end of file, and the simulator then stops
    // running by itself.
    EXPECT_TRUE(port.wait_closed(5s));
    EXPECT_TRUE(eventually([&] { return !simulator.running(); }, 5s));

    // Plugged in again: a new line that serves as before.
    ASSERT_TRUE(simulator.start());
    SlavePort again;
    ASSERT_TRUE(again.open(simulator.slave_path()));
    ASSERT_TRUE(again.write("~0007FSF\x7f"));
    EXPECT_TRUE(has(again.read_packets(seen("0005A"), 5s), "0005A"));
    simulator.stop();
}

TEST(SimulatorPty, StopsWhileNobodyHoldsTheLine) {
    Simulator simulator(pty_options());
    ASSERT_TRUE(simulator.start());
    EXPECT_TRUE(simulator.running());
    simulator.stop();
    EXPECT_FALSE(simulator.running());
    // A second stop on a stopped simulator must simply return.
    simulator.stop();
}

std::string devsim_binary() {
    // Keeps KORVAN_BINARY's directory up to and including the last '/' and names korvan-devsim in
    // it. With no '/', rfind gives npos, npos + 1 wraps to 0, and only the bare name remains.
    std::string path = KORVAN_BINARY;
    return path.substr(0, path.rfind('/') + 1) + "korvan-devsim";
}

TEST(DevsimProgram, HelpDocumentsTheOptions) {
    korvan::test::ChildProcess child({devsim_binary(), "--help"}, {});
    ASSERT_TRUE(child.started());
    // Only the first stdout line is checked, and --help must exit with status 0.
    EXPECT_EQ(child.read_stdout_line(10s), "Usage: korvan-devsim [options]");
    EXPECT_EQ(child.wait_exit(10s), 0);
}

TEST(DevsimProgram, UnknownOptionExitsWithTwo) {
    korvan::test::ChildProcess child({devsim_binary(), "--bogus"}, {});
    ASSERT_TRUE(child.started());
    // An unknown option must give status 2, with the message on stderr.
    EXPECT_EQ(child.wait_exit(10s), 2);
    EXPECT_NE(child.stderr_text().find("unknown option --bogus"), std::string::npos);
}

TEST(DevsimProgram, PrintsThePortServesItAndEndsOnSigterm) {
    korvan::test::ChildProcess child({devsim_binary(), "--no-login"}, {});
    ASSERT_TRUE(child.started());
    // The program prints the slave path as its first stdout line, and that path must start with
    // /dev/.
    const std::string path = child.read_stdout_line(10s);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    SlavePort port;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(port.open(path));
        ASSERT_TRUE(port.write("~0007FSF\x7f"));
        EXPECT_TRUE(has(port.read_packets(seen("0005A"), 5s), "0005A")) << round;
        port.close();
    }
    // SIGTERM is expected to end the program with exit status 0.
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.wait_exit(10s), 0);
}

}  // namespace
}  // namespace korvan::devsim
