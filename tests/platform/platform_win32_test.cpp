// The Win32 side of the platform layer, run under Wine: the named mutex, the
// system random source, Winsock on loopback, COM port paths, and the stand-in
// device's named-pipe line opened as a port (reads, writes, exclusivity, the
// port-gone path when the line ends).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/utf8_path.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/executable_path.h"
#include "platform/fake_registry.h"
#include "platform/instance_lock.h"
#include "platform/port_probe.h"
#include "platform/pty.h"
#include "platform/random.h"
#include "platform/serial_port.h"
#include "platform/socket.h"
#include "platform/usb_ports.h"
#include "platform/wide_text_win32.h"
#include "support/test_support.h"

namespace korvan::platform {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// One case: the port name given and the path serial_port_path should return.
struct PathCase {
    std::string name;
    std::string path;
};

class SerialPortPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SerialPortPath, IsTheDeviceNamespaceUpperCased) {
    // Bare names are upper-cased and put in the device namespace; a path already there, pipe names
    // included, comes back unchanged.
    EXPECT_EQ(serial_port_path(GetParam().name), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, SerialPortPath,
    ::testing::Values(PathCase{"com3", "\\\\.\\COM3"}, PathCase{"COM10", "\\\\.\\COM10"},
                      PathCase{"\\\\.\\COM5", "\\\\.\\COM5"},
                      PathCase{"\\\\.\\pipe\\korvan-line-1-1", "\\\\.\\pipe\\korvan-line-1-1"}));

TEST(InstanceLock, SecondAcquireOfTheSameNameIsRefused) {
    // A name unique to this run, so a lock left by another run cannot make the first acquire fail.
    const std::string name =
        "korvan-test-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    EXPECT_EQ(acquire_instance_lock(name), InstanceLockResult::acquired);
    // The first lock is still held by this process, so the same name is refused.
    EXPECT_EQ(acquire_instance_lock(name), InstanceLockResult::already_running);
    // With no name given, the default lock is the plain name korvan rather than a path.
    EXPECT_EQ(default_instance_lock_path(), "korvan");
}

TEST(InstanceAddress, IsKeptInTheUsersTempFolderAndReadBack) {
    const std::string name =
        "korvan-test-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string path = instance_address_path(name);
    ASSERT_FALSE(path.empty());
    // The last name.size() + 4 characters must be the name followed by the four characters of
    // ".url".
    EXPECT_EQ(path.substr(path.size() - name.size() - 4), name + ".url");
    std::string address;
    // Nothing has been published yet, so reading fails.
    EXPECT_FALSE(read_instance_address(path, address));
    ASSERT_TRUE(publish_instance_address(path, "http://localhost:8083"));
    ASSERT_TRUE(read_instance_address(path, address));
    EXPECT_EQ(address, "http://localhost:8083");
    // Publishing again overwrites the earlier address.
    ASSERT_TRUE(publish_instance_address(path, "http://localhost:8084"));
    ASSERT_TRUE(read_instance_address(path, address));
    EXPECT_EQ(address, "http://localhost:8084");
    // Publishing empty text removes the record, so a read after it fails.
    EXPECT_TRUE(publish_instance_address(path, ""));
    EXPECT_FALSE(read_instance_address(path, address));
    // A lock given as a path keeps the file beside it.
    EXPECT_EQ(instance_address_path("C:/run/korvan.lock"), "C:/run/korvan.url");
}

TEST(InstanceAddress, LivesInAFolderNamedInAnyLetters) {
    test::TempDir dir;
    // "Иван Ω": a user's profile named in Cyrillic, and a letter beyond it.
    const std::string folder = dir.path() + "/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xCE\xA9";
    // The folder is made by writing a file inside it before anything is published there.
    dir.write("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xCE\xA9/other.txt", "");
    const std::string path = folder + "/korvan.url";
    ASSERT_TRUE(publish_instance_address(path, "http://localhost:8085"));
    // The check goes through path_from_utf8 so std::filesystem is given the same name the UTF-8
    // text spells.
    EXPECT_TRUE(std::filesystem::is_regular_file(path_from_utf8(path)));
    std::string address;
    ASSERT_TRUE(read_instance_address(path, address));
    EXPECT_EQ(address, "http://localhost:8085");
    EXPECT_TRUE(publish_instance_address(path, ""));
    // An empty publish deletes the file itself, not just its contents.
    EXPECT_FALSE(std::filesystem::exists(path_from_utf8(path)));
}

TEST(WideText, CarriesEveryLetterBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // The last case is a four-byte UTF-8 sequence that takes two wide units, so the conversion
    // must handle such pairs both ways.
    const std::vector<Case> cases = {
        {"", L""},
        {"C:\\Korvan", L"C:\\Korvan"},
        {"\xD0\x9A\xD0\xBE\xD1\x80\xD0\xB2\xD0\xB0\xD0\xBD 1",
         L"\x041A\x043E\x0440\x0432\x0430\x043D 1"},
        {"\xCE\xA9", L"\x03A9"},
        {"\xF0\x9F\x93\x81", L"\xD83D\xDCC1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wide_of_utf8(c.utf8), c.wide) << c.utf8;
        // Each case is checked in both directions, so the two conversions must be exact inverses
        // on valid text.
        EXPECT_EQ(utf8_of_wide(c.wide), c.utf8) << c.utf8;
    }
    // Not UTF-8: no text at all, so no file of another name is reached.
    EXPECT_EQ(wide_of_utf8("a\xFF"), L"");
    EXPECT_EQ(wide_of_utf8("\xD0"), L"");
}

TEST(ExecutablePath, NamesTheRunningProgram) {
    const std::string path = executable_path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(path_from_utf8(path))) << path;
    // Under Wine the running test is a Windows program, so its name ends in .exe.
    EXPECT_EQ(path_from_utf8(path).extension(), ".exe");
}

TEST(SecureRandom, FillsWithFreshBytes) {
    Bytes first(64, 0);
    Bytes second(64, 0);
    ASSERT_TRUE(fill_random(first.data(), first.size()));
    ASSERT_TRUE(fill_random(second.data(), second.size()));
    // Two 64-byte fills are expected to differ from each other and not to stay all zero.
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(64, 0));
}

TEST(LocalTime, IsATimeOfDay) {
    // Only ranges are checked, since the actual time cannot be known in advance.
    const TimeOfDay now = local_time_of_day();
    EXPECT_GE(now.hour, 0);
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.minute, 60);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(Winsock, LoopbackListenerServesAndRefusesASecondBind) {
    // free_port_range(1) gives 0 when it finds no free port, which ends the test before any bind.
    const std::uint16_t port = test::free_port_range(1);
    ASSERT_NE(port, 0);
    const Listener listener = open_loopback_listener(port);
    ASSERT_EQ(listener.failed_step, ListenStep::none) << listener.error;

    const Listener second = open_loopback_listener(port);
    // A second bind on a held port fails at the bind step and is flagged as the port being taken.
    EXPECT_EQ(second.failed_step, ListenStep::bind);
    EXPECT_TRUE(second.port_taken) << second.error;

    // Nothing pending yet: accepting does not block.
    SocketHandle connection = kNoSocket;
    int error = 0;
    EXPECT_EQ(accept_connection(listener.handle, connection, error), SocketIo::would_block);

    std::string reply;
    // The client sends its request, shuts down sending so the server sees where the request ends,
    // then reads the reply.
    std::thread client([&] {
        int client_error = 0;
        const SocketHandle fd = connect_loopback(port, client_error);
        ASSERT_NE(fd, kNoSocket) << client_error;
        send_all(fd, "ping", 4, client_error);
        shutdown_sending(fd);
        char buffer[16];
        const long got = receive_some(fd, buffer, sizeof buffer);
        // A negative return from receive_some counts as no bytes.
        reply.assign(buffer, static_cast<std::size_t>(std::max(got, 0L)));
        close_socket(fd);
    });
    // A 20 s limit keeps a broken connect from hanging the test.
    ASSERT_EQ(wait_readable(listener.handle, 20000, error), WaitResult::ready);
    ASSERT_EQ(accept_connection(listener.handle, connection, error), SocketIo::ok) << error;

    // One wait over the listener and the connection finds the connection's bytes.
    std::string request;
    SocketIo last = SocketIo::would_block;
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Reads until the client's end of sending or until 20 s pass; each wait lasts at most 1000 ms,
    // so the deadline is checked at least once a second.
    while (last != SocketIo::closed && std::chrono::steady_clock::now() < until) {
        // The entries are rebuilt each pass, so every wait starts from the same requests rather
        // than the previous pass's results.
        SocketWait waits[2] = {{listener.handle, true, false, false, false},
                               {connection, true, false, false, false}};
        ASSERT_NE(wait_sockets(waits, 1000, error), WaitResult::error) << error;
        EXPECT_FALSE(waits[0].readable) << "no second client";
        if (!waits[1].readable) {
            // No data yet: the loop condition checks the deadline again before the next wait.
            continue;
        }
        char buffer[16];
        std::size_t got = 0;
        // After the client's shutdown, receive_now reports closed, which ends the loop.
        last = receive_now(connection, buffer, sizeof buffer, got, error);
        request.append(buffer, got);
    }
    EXPECT_EQ(request, "ping");
    EXPECT_EQ(last, SocketIo::closed) << "the client's end of sending";
    std::size_t sent = 0;
    // The connection stays open for sending after the client stopped sending, so the whole reply
    // goes out in one call.
    EXPECT_EQ(send_now(connection, "pong", 4, sent, error), SocketIo::ok);
    EXPECT_EQ(sent, 4u);
    close_socket(connection);
    client.join();
    close_socket(listener.handle);
    EXPECT_EQ(reply, "pong");
}

TEST(Winsock, WaitTimesOutWithoutAConnection) {
    const std::uint16_t port = test::free_port_range(1);
    const Listener listener = open_loopback_listener(port);
    ASSERT_EQ(listener.failed_step, ListenStep::none);
    int error = 0;
    // With no client, a 50 ms wait ends by timeout; an entry that asks for nothing never becomes
    // ready, so the next wait times out too.
    EXPECT_EQ(wait_readable(listener.handle, 50, error), WaitResult::timeout);
    SocketWait nothing{listener.handle, false, false, false, false};
    EXPECT_EQ(wait_sockets({&nothing, 1}, 10, error), WaitResult::timeout);
    close_socket(listener.handle);
}

TEST(ComPort, MissingPortAndPlainFileAreRefused) {
    PortOpen result = PortOpen::ok;
    // A port number with no device behind it fails at the open step.
    EXPECT_EQ(open_tty_port("\\\\.\\COM199", result), nullptr);
    EXPECT_EQ(result, PortOpen::open_failed);
    EXPECT_FALSE(can_open_exclusively("\\\\.\\COM199"));

    // A file opens but takes no port time-outs: refused, and not left open.
    test::TempDir dir;
    dir.write("not-a-port.txt", "text");
    const std::string file = dir.path() + "/not-a-port.txt";
    EXPECT_EQ(open_tty_port(file, result), nullptr);
    EXPECT_EQ(result, PortOpen::setup_failed);
    // The file can still be opened exclusively, so the failed setup closed its handle.
    EXPECT_TRUE(can_open_exclusively(file));
}

TEST(UsbPorts, RegistryPortsAreOpenedInTheDeviceNamespace) {
    auto registry = std::make_shared<test::FakeRegistry>();
    registry->map_port("\\Device\\USBSER000", "COM12");
    // An unreadable map entry, which usb_device_ports reports as one failure while still listing
    // COM12.
    registry->map_unreadable("\\Device\\Broken", 2);
    registry->add_instance(test::kFirst, "i1", "Virtual COM Port (COM12)");
    UsbPortSource source;
    source.registry = registry;
    std::vector<std::string> failures;
    const std::vector<UsbPort> ports = usb_device_ports(source, failures);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "COM12");
    // The port name from the registry is opened through its device namespace path.
    EXPECT_EQ(ports[0].path, "\\\\.\\COM12");
    EXPECT_EQ(failures.size(), 1u);
}

TEST(Drives, OnlyRemovableLettersAreListed) {
    // Wine's drives are fixed (C:, Z:) unless configured otherwise.
    for (const Drive& drive : removable_drives()) {
        EXPECT_EQ(drive.mount_point.size(), 2u);
        // Each mount point is a drive letter and a colon, two characters.
        EXPECT_EQ(drive.mount_point[1], ':');
    }
}

// The stand-in's line: a named pipe served here, opened as a port.
class PipeLine : public ::testing::Test {
  protected:
    // Each test starts with a fresh line; TearDown closes its device side.
    void SetUp() override { ASSERT_TRUE(open_pty(pty_)); }
    void TearDown() override { pty_close(pty_.master); }

    // Expects the open to succeed; callers still check for null before using the port.
    std::unique_ptr<SerialPort> open_port() {
        PortOpen result = PortOpen::open_failed;
        std::unique_ptr<SerialPort> port = open_tty_port(pty_.slave_path, result);
        EXPECT_EQ(result, PortOpen::ok);
        return port;
    }

    // What the device side reads within a generous deadline.
    Bytes device_reads(std::size_t count) {
        Bytes got;
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            std::uint8_t buffer[256];
            std::size_t n = 0;
            if (pty_read(pty_.master, buffer, sizeof buffer, 50, n) == PtyRead::data) {
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        return got;
    }

    // Port reads do not wait (an empty line reads zero bytes), so this polls every millisecond
    // until count bytes, 20 s, or a result other than ok, which is left in last.
    static Bytes port_reads(SerialPort& port, std::size_t count, PortIo& last) {
        Bytes got;
        last = PortIo::ok;
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            std::uint8_t buffer[kMaxPortRead];
            std::size_t n = 0;
            last = port.read(buffer, sizeof buffer, n);
            if (last != PortIo::ok) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
            std::this_thread::sleep_for(1ms);
        }
        return got;
    }

    PtyPair pty_;
};

TEST_F(PipeLine, CarriesBytesBothWaysAndIsExclusive) {
    // rfind from position 0 can only match at the start, so this checks that the path begins with
    // the pipe prefix.
    EXPECT_EQ(pty_.slave_path.rfind("\\\\.\\pipe\\korvan-line-", 0), 0u) << pty_.slave_path;
    std::uint8_t buffer[16];
    std::size_t got = 0;
    EXPECT_EQ(pty_read(pty_.master, buffer, sizeof buffer, 10, got), PtyRead::closed)
        << "nobody holds the line yet";

    std::unique_ptr<SerialPort> port = open_port();
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(can_open_exclusively(pty_.slave_path)) << "held by the port";

    // An empty line reads nothing at once.
    std::size_t none = 1;
    EXPECT_EQ(port->read(buffer, sizeof buffer, none), PortIo::ok);
    EXPECT_EQ(none, 0u);

    const Bytes frame = {0x7E, '0', '0', '1', 'A', 0x7D, 0x5E, 0x7F};
    ASSERT_EQ(port->write(frame.data(), frame.size()), PortIo::ok);
    // Every byte of the frame must reach the device side unchanged and in order.
    EXPECT_EQ(device_reads(frame.size()), frame);

    // 3000 bytes of i * 7 kept modulo 256, for example byte 40 is 280 - 256 = 24; port_reads joins
    // as many reads as it takes.
    Bytes answer(3000);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        answer[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(pty_write_within(pty_.master, answer.data(), answer.size(), 5000), PtyWrite::written);
    PortIo last = PortIo::ok;
    EXPECT_EQ(port_reads(*port, answer.size(), last), answer);
}

TEST_F(PipeLine, ClosedPortFreesTheLineForTheNextOpener) {
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<SerialPort> port = open_port();
        ASSERT_NE(port, nullptr) << "round " << round;
        const std::uint8_t byte = static_cast<std::uint8_t>('a' + round);
        ASSERT_EQ(port->write(&byte, 1), PortIo::ok);
        // Each round writes a different byte, 'a', 'b', then 'c', so a byte left from an earlier
        // round would not match.
        EXPECT_EQ(device_reads(1), Bytes{byte});
        port.reset();
        // The device side sees the hang-up and listens again.
        std::uint8_t buffer[4];
        std::size_t got = 0;
        PtyRead result = PtyRead::timeout;
        const auto until = std::chrono::steady_clock::now() + 20s;
        // The device side polls in 20 ms slices until it sees the closed port, for up to 20 s.
        while (result != PtyRead::closed && std::chrono::steady_clock::now() < until) {
            result = pty_read(pty_.master, buffer, sizeof buffer, 20, got);
        }
        EXPECT_EQ(result, PtyRead::closed);
        EXPECT_EQ(pty_write_within(pty_.master, &byte, 1, 100), PtyWrite::closed)
            << "nothing is kept for a later opener";
    }
}

TEST_F(PipeLine, EndOfTheLineIsThePortGonePath) {
    std::unique_ptr<SerialPort> port = open_port();
    ASSERT_NE(port, nullptr);
    // Closing the device side ends the line while the port is still open.
    pty_close(pty_.master);
    PortIo last = PortIo::ok;
    port_reads(*port, 1, last);
    EXPECT_EQ(last, PortIo::gone);
    const std::uint8_t byte = 1;
    EXPECT_EQ(port->write(&byte, 1), PortIo::gone);
    // A fresh line is opened so TearDown closes a live device side rather than the one already
    // closed.
    ASSERT_TRUE(open_pty(pty_));  // for TearDown
}

}  // namespace
}  // namespace korvan::platform
