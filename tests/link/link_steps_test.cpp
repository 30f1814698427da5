/*
 * Drives receive_step and send_step, alone or through tick(), against the fake line and the manual
 * clock. Receive tests check how incoming bytes are cut, journaled and answered with the OK
 * receipt, and how silence leads to restarts and finally a closed port. Send tests check the order
 * of restart, receipt, command and block writes, receipt timeouts and their grace period, retries
 * after failed writes, and how an unacknowledged upload is given up.
 */
#include "link/link_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/firmware_upload.h"
#include "link/receipt_ledger.h"
#include "link_fixture.h"

namespace korvan {
namespace {

using test::framed;
using test::LinkTest;

// Kept as strings so they compare directly with wire() entries.
const std::string kSf(restart_sf);
const std::string kOk(receipt_ok);
// The write-off line for a single missed receipt.
const std::string kWrittenOff =
    "1 receipt(s) not received within " + std::to_string(kReceiptGraceMs) + " ms, written off";

class ReceiveStep : public LinkTest {};
class SendStep : public LinkTest {};

TEST_F(ReceiveStep, DropsPartialPacketOnSecondStartByte) {
    open();
    note_frame_written();
    busy = true;
    line->feed("~00" + framed("0005A"));
    receive_step();
    EXPECT_EQ(errors(), std::vector<std::string>{"dev packet loss!"});
    EXPECT_FALSE(busy);  // the OK that followed was decoded
    EXPECT_TRUE(wire().empty());
}

TEST_F(ReceiveStep, FrameLongerThanAnyLengthFieldIsDroppedWithAJournalLine) {
    open();
    // 0009FTL-0 declares 4 + 1 + 4 bytes. The 1500 bytes before it overrun the reader, which drops
    // them and starts again at that frame's start byte; two ticks let both be read.
    line->feed("~" + std::string(1500, 'x') + framed("0009FTL-0"));
    tick();
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"dev packet longer than 999 bytes without end "
                                                 "byte, dropped"});
    EXPECT_EQ(wire(), std::vector<std::string>{kOk}) << "the frame after it is taken";
}

TEST_F(ReceiveStep, AnswersLoneEndByteWithOk) {
    open();
    // An end byte with no frame open is journaled and answered with an OK.
    line->feed("junk\x7F");
    receive_step();
    EXPECT_EQ(wire(), std::vector<std::string>{kOk});
    EXPECT_EQ(errors(),
              std::vector<std::string>{"dev packet not contain start byte, packet loss!"});
}

TEST_F(ReceiveStep, KeepsAPacketSplitAcrossReads) {
    open();
    // With four bytes per read, the nine-byte frame needs three reads, and only the third
    // completes it.
    line->set_read_limit(4);
    line->feed(framed("0007FEC"));
    receive_step();
    receive_step();
    EXPECT_TRUE(wire().empty());
    receive_step();
    EXPECT_EQ(wire(), std::vector<std::string>{kOk});
}

TEST_F(ReceiveStep, DoesNothingWithoutPort) {
    line->feed(framed("0007FEC"));
    receive_step();
    EXPECT_TRUE(wire().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(ReceiveStep, RestartsSilentDeviceAt30And60SecondsThenClosesAt90) {
    open();
    device.sd.status = 3;
    device.logged_in = true;
    clock.advance(kSilenceMs - 1);  // the tick's own 1 ms makes exactly 30 s
    tick();
    EXPECT_TRUE(wire().empty());
    // Past the silence limit the restart frame goes out, status drops to 1 and the login is
    // cleared.
    clock.advance(1);
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"restart dev (send sf)"});
    EXPECT_EQ(wire(), std::vector<std::string>{kSf});
    EXPECT_EQ(device.sd.status, 1);
    EXPECT_FALSE(device.logged_in);

    // A second silent period sends the restart again; the first restart's receipt, never received,
    // is written off in the same tick.
    clock.advance(kSilenceMs);
    tick();
    // The first restart's receipt never came: long past the grace, written off.
    EXPECT_EQ(errors(), (std::vector<std::string>{"restart dev (send sf)", kWrittenOff}));
    EXPECT_EQ(wire(), std::vector<std::string>{kSf});

    clock.advance(kSilenceMs);
    // The third silent period gives up: the port closes and nothing is written.
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"try 3 restart (send sf) no sussess"});
    EXPECT_TRUE(port_closed());
    EXPECT_TRUE(wire().empty());
}

TEST_F(ReceiveStep, ReceivedBytesRestartTheSilenceCount) {
    open();
    // Past the silence limit one restart is counted; any received frame resets the count and sets
    // last_rx_tick to the clock's time.
    clock.advance(kSilenceMs + 1);
    tick();
    EXPECT_EQ(restart_count, 1);
    line->feed(framed("0005A"));
    tick();
    EXPECT_EQ(restart_count, 0);
    EXPECT_EQ(last_rx_tick, clock.now_ms());
}

TEST_F(ReceiveStep, SilenceIsIgnoredDuringFirmwareUpload) {
    open();
    // Status 8 is what a running upload sets (see AcknowledgedUploadRunsToTheEnd); three silent
    // periods then pass with no restart and no close.
    device.sd.status = 8;
    clock.advance(3 * kSilenceMs);
    tick();
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(port_closed());
}

TEST_F(SendStep, OpenThroughTheDeviceApiWritesRestartTwice) {
    // Keeping the restart that open schedules and also queuing restart_sf puts it on the wire
    // twice: the scheduled one first, the queued one only after the first one's OK.
    open(true);
    command_queue.push(as_bytes(restart_sf));
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{kSf});
    line->feed(framed("0005A"));
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{kSf});
    EXPECT_TRUE(command_queue.empty());
}

// The wait is counted in clock milliseconds; the next, different frame then
// waits until the grace has passed, so a late receipt is never taken for its.
TEST_F(SendStep, MissingReceiptTimesOutAfter100msAndTheNextFrameWaitsForTheGrace) {
    open();
    command_queue.push(as_bytes("~0007FPL\x7F"));
    command_queue.push(as_bytes("~0007FLS\x7F"));
    // The first tick writes PL at 1 ms. The busy error comes kReceiptWaitMs after that write, and
    // LS waits until kReceiptGraceMs have passed since it, going out in the same tick as the
    // write-off line.
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{"~0007FPL\x7F"});
    for (int i = 1; i < static_cast<int>(kReceiptWaitMs); ++i) {
        tick();
    }
    EXPECT_TRUE(errors().empty());
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"dev busy error"});
    const int waited = static_cast<int>(kReceiptWaitMs);
    for (int i = waited; i < static_cast<int>(kReceiptGraceMs) - 1; ++i) {
        tick();
    }
    EXPECT_TRUE(wire().empty());
    EXPECT_TRUE(errors().empty());
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{"~0007FLS\x7F"});
    EXPECT_EQ(errors(),
              std::vector<std::string>{"1 receipt(s) not received within " +
                                       std::to_string(kReceiptGraceMs) + " ms, written off"});
}

TEST_F(SendStep, FailedCommandWriteIsRetriedNextTick) {
    open();
    command_queue.push(as_bytes("~0007FPL\x7F"));
    line->fail_next_writes(1);
    // The failed write leaves the frame queued for the next tick.
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"write packet queue error"});
    EXPECT_EQ(command_queue.size(), 1u);
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{"~0007FPL\x7F"});
    EXPECT_TRUE(command_queue.empty());
}

TEST_F(SendStep, RestartWriteErrorIsReportedOncePerRestart) {
    open(true);
    line->set_stalled(true);
    // While the line is stalled, every tick fails the restart write but only one line is
    // journaled; send_sf stays set, so the restart is tried again.
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    EXPECT_EQ(errors(), std::vector<std::string>{"write sf error"});
    EXPECT_TRUE(send_sf);
    line->set_stalled(false);
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{kSf});
    EXPECT_FALSE(send_sf);
    // A successful restart write also clears the flag that held back repeat reports.
    EXPECT_FALSE(sf_error_reported);
}

TEST_F(SendStep, NegativeReceiptsGoOutInOrderAndRetryOnFailure) {
    open();
    device.pending_n1 = true;
    device.pending_n2 = true;
    device.pending_n5 = true;
    // Three pending receipts, one written per tick in the order n1, n2, n5; the failed first write
    // keeps n1 pending for the next tick.
    line->fail_next_writes(1);
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"write receipt A1 error"});
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(wire(), (std::vector<std::string>{std::string(receipt_n1), std::string(receipt_n2),
                                                std::string(receipt_n5)}));
    EXPECT_FALSE(device.pending_n1 || device.pending_n2 || device.pending_n5);
}

TEST_F(SendStep, CloseAfterAckClosesThePortAtTheDevicesOk) {
    open();
    device.logged_in = true;
    command_queue.push(as_bytes("~0007FRE\x7F"));
    // The port closes when the OK for RE arrives, and the device state is reset as it is at a
    // restart.
    close_after_ack = true;
    tick();
    line->feed(framed("0005A"));
    tick();
    EXPECT_TRUE(port_closed());
    EXPECT_EQ(device.sd.status, 1);
    EXPECT_FALSE(device.logged_in);
}

// A block without receipt is written three times, then the upload is
// abandoned and the device restarted.
TEST_F(SendStep, UnacknowledgedBlockIsTriedThreeTimesThenAbandoned) {
    open();
    queue_upload(std::vector<std::uint8_t>(10, 0x11), false);
    int block_writes = 0;
    std::vector<std::string> messages;
    // Three receipt waits for the three tries, plus the grace period.
    for (int i = 0; i < 3 * static_cast<int>(kReceiptWaitMs) + static_cast<int>(kReceiptGraceMs);
         ++i) {
        tick();
        for (const std::string& written : wire()) {
            // Character 5 is the type letter; any other frame must be the restart sent when the
            // upload is abandoned.
            if (written[5] == 'B') {
                ++block_writes;
            } else {
                EXPECT_EQ(written, kSf);
            }
        }
        for (const std::string& text : errors()) {
            if (text != "dev busy error") {
                messages.push_back(text);
            }
        }
    }
    EXPECT_EQ(block_writes, 3);
    // The write-off of the three missed receipts is journaled before the third try's line.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"next try send packet bbqueue.num_try = 1",
                                        "next try send packet bbqueue.num_try = 2",
                                        "3 receipt(s) not received within " +
                                            std::to_string(kReceiptGraceMs) + " ms, written off",
                                        "next try send packet bbqueue.num_try = 3"}));
    EXPECT_TRUE(block_queue.empty());
    EXPECT_EQ(device.sd.rupd, "4");
    // The abandoned upload leaves rupd 4, status back at 3 and no block waiting for a receipt.
    EXPECT_EQ(device.sd.status, 3);
    EXPECT_FALSE(awaiting_block_ack);
}

TEST_F(SendStep, AcknowledgedUploadRunsToTheEnd) {
    open();
    // The device answers each block frame with an OK and nothing else.
    line->set_on_write([this](const Bytes& frame) {
        if (frame.size() > 5 && frame[5] == 'B') {
            line->feed(test::framed("0005A"));
        }
    });
    // With a 0x7E fill every image byte is escaped on the wire, while the pieces still split the
    // unescaped 600 bytes as 256, 256 and 88.
    queue_upload(std::vector<std::uint8_t>(600, 0x7E), true);
    tick();
    EXPECT_EQ(device.sd.status, 8);
    EXPECT_EQ(device.sd.rupd, "1");
    EXPECT_EQ(device.sd.upd, "0");
    tick();
    EXPECT_EQ(device.sd.upd, "50");  // one of two whole pieces acknowledged
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    EXPECT_EQ(device.sd.status, 3);
    EXPECT_EQ(device.sd.upd, "100");
    // blocks_sent counts the image pieces, not the end marker.
    EXPECT_EQ(blocks_sent, 3);
    EXPECT_EQ(line->writes().size(), 4u);  // three pieces and the end marker
    EXPECT_TRUE(errors().empty());
}

TEST_F(SendStep, BlockWriteErrorCountsAsMissedReceipt) {
    open();
    queue_upload(std::vector<std::uint8_t>(10, 1), false);
    line->fail_next_writes(1);
    // The block write error goes to standard output, not to the journal.
    testing::internal::CaptureStdout();
    tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "write packet bbqueue error\n");
    // Still waiting for a receipt, so the failed write counts as a missed one: the very next tick
    // logs try 1 and writes the block again.
    EXPECT_TRUE(awaiting_block_ack);
    tick();
    EXPECT_EQ(errors(), std::vector<std::string>{"next try send packet bbqueue.num_try = 1"});
    EXPECT_EQ(wire().size(), 1u);
}

}  // namespace
}  // namespace korvan
