// The real link thread on a real pseudo-terminal: open, restart, a firmware
// image carried through, and the port-gone path when the peer hangs up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "device/device_state.h"
#include "link/firmware_upload.h"
#include "link/link_thread.h"
#include "link_fixture.h"
#include "platform/port_probe.h"
#include "platform/pty.h"
#include "pty_peer.h"

namespace korvan {
namespace {

using test::wait_for;

// Each test gets a fresh pseudo-terminal and a live link thread. Shared state is reset before the
// terminal opens and again after the thread is stopped and the master closed.
class PtyLink : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_everything();
        ASSERT_TRUE(platform::open_pty(pty_));
        link_ = std::thread(link_thread_main);
    }
    void TearDown() override {
        stop_flag = true;
        // stop_flag is cleared only after the join, so the next test's thread does not end at
        // once.
        link_.join();
        stop_flag = false;
        platform::pty_close(pty_.master);
        test::reset_everything();
    }

    platform::PtyPair pty_;
    std::thread link_;
};

TEST_F(PtyLink, CarriesFirmwareThroughAndClosesWhenThePeerHangsUp) {
    test::PtyPeer peer(pty_.master);
    ASSERT_TRUE(open_port(pty_.slave_path));
    peer.start();  // after the open: a master without a slave reads as hung up
    // The first packet the peer sees after the open is the F packet, with its framed text
    // "0007FSF".
    ASSERT_TRUE(wait_for([&] { return peer.count('F') == 1; }));
    EXPECT_EQ(test::text_of(peer.packets()[0]), "0007FSF");

    std::vector<std::uint8_t> image(3000);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(0x7C + i % 5);  // framing bytes included
    }
    queue_upload(image, false);
    // The upload counts as done once the block queue is empty and the status reads 3. upd and rupd
    // are then read under data_lock, like every other read of device here.
    ASSERT_TRUE(wait_for([] { return block_queue.empty() && device.sd.status == 3; }));
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        EXPECT_EQ(device.sd.upd, "100");
        EXPECT_EQ(device.sd.rupd, "1");
    }
    std::vector<std::uint8_t> carried;
    std::uint8_t expected_number = 0;
    // A B packet has its type at offset 4, a running number at 6 and data from 7. The numbers must
    // run from 0 to 12 without a gap, and the data joined in that order must equal the image byte
    // for byte.
    for (const Bytes& packet : peer.packets()) {
        if (packet[4] != 'B') {
            continue;
        }
        EXPECT_EQ(packet[6], expected_number++);
        carried.insert(carried.end(), packet.begin() + 7, packet.end());
    }
    EXPECT_EQ(expected_number, 13);  // 12 pieces and the end marker
    EXPECT_EQ(carried, image);

    // The peer's FUR answer moves rupd from "1" to "2".
    peer.send(test::framed("0010FUR0-1"));
    ASSERT_TRUE(wait_for([] {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        return device.sd.rupd == "2";
    }));

    // The status is set to 3 so that its drop to 1 shows the hang-up was handled. The peer is
    // stopped before the master closes, and master is set to -1, so tear-down is not handed the
    // closed descriptor.
    device.sd.status = 3;
    peer.stop();
    platform::pty_close(pty_.master);
    pty_.master = -1;
    // The status follows the close within the same tick.
    ASSERT_TRUE(wait_for([] { return port_closed() && device.sd.status == 1; }));
    EXPECT_FALSE(device.logged_in);
}

// The link already holds the slave, so a second open_tty_port returns null and reports busy.
TEST_F(PtyLink, SecondOpenerOfAHeldPortIsRefused) {
    ASSERT_TRUE(open_port(pty_.slave_path));
    platform::PortOpen result = platform::PortOpen::ok;
    EXPECT_EQ(platform::open_tty_port(pty_.slave_path, result), nullptr);
    EXPECT_EQ(result, platform::PortOpen::busy);
}

// The shell opens the slave as its input and exec replaces the shell with sleep, so the process
// holding the port is named sleep and keeps the child's pid. Both the exclusive-open probe and
// open_port refuse it, and the error names that holder. Once it is killed, the port opens.
TEST_F(PtyLink, PortAnotherProcessHoldsIsNeitherOfferedNorOpened) {
    // It holds the port without any lock, as a modem manager probing it does.
    test::ChildProcess holder({"/bin/sh", "-c", "exec sleep 60 < " + pty_.slave_path}, {});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(wait_for([&] { return platform::find_port_holder(pty_.slave_path).found; }));
    const platform::PortHolder found = platform::find_port_holder(pty_.slave_path);
    EXPECT_EQ(found.program, "sleep");
    EXPECT_EQ(found.id, holder.pid());
    EXPECT_FALSE(platform::can_open_exclusively(pty_.slave_path));
    EXPECT_FALSE(open_port(pty_.slave_path));
    EXPECT_EQ(test::take_pk7_errors(),
              (std::vector<std::string>{"Error Open COM", "port " + pty_.slave_path +
                                                              " is busy, held by sleep (pid " +
                                                              std::to_string(holder.pid()) + ")"}));
    holder.kill_now();
    holder.wait_exit(std::chrono::seconds(20));
    EXPECT_TRUE(platform::can_open_exclusively(pty_.slave_path));
    EXPECT_TRUE(open_port(pty_.slave_path));
}

TEST_F(PtyLink, StopFlagEndsTheThreadAndClosesThePort) {
    ASSERT_TRUE(open_port(pty_.slave_path));
    stop_flag = true;
    link_.join();
    stop_flag = false;
    EXPECT_TRUE(port_closed());
    // A fresh thread is started because tear-down always joins link_.
    link_ = std::thread(link_thread_main);  // for the tear-down
}

// A path with no device behind it reports only the open error.
TEST_F(PtyLink, MissingDeviceIsAnOpenError) {
    EXPECT_FALSE(open_port("/dev/korvan-no-such-port"));
    EXPECT_EQ(test::take_pk7_errors(), std::vector<std::string>{"Error Open COM"});
}

}  // namespace
}  // namespace korvan
