// A "done" the page shows must be true of the device: a configuration write is
// finished only when every block and the closing "EC" have the device's OK; a
// closed, lost or replaced port takes everything queued for its device with
// it; reads that hear nothing end as failed; and every outcome stays visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/config_model.h"
#include "config/device_blocks.h"
#include "device/transfer_outcomes.h"
#include "link/commands.h"
#include "link/firmware_upload.h"
#include "link/receipt_ledger.h"
#include "link_fixture.h"

namespace korvan {
namespace {

using test::framed;
using test::LinkTest;

// The restart and closing-EC frames as written, and the device's OK and refusal receipts as they
// arrive on the line.
const std::string kSf(restart_sf);
const std::string kEc(frame_end_config);
const std::string kOkReceipt = framed("0005A");
const std::string kRefused = framed("0007AN3");

// One telemetry packet: keeps the device heard without serving any read.
const std::string kTelemetry = framed("0015L+tmt14-0\r\n");

// Each write test starts on an open port with the device logged in and idle.
class ConfigWrite : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        open();
        device.logged_in = true;
        device.sd.status = status_idle;
    }

    // As the write query starts it.
    void start_write(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [key, value] : values) {
            queue_write(device.config, key, value);
        }
        device.sd.status = status_writing_config;
        start_transfer(Transfer::config_write);
        std::string too_long;
        ASSERT_TRUE(write_config(too_long));
    }

    // Ten 40-byte lines: two blocks and the "EC".
    void start_three_frame_write() {
        std::vector<std::pair<std::string, std::string>> values;
        for (int i = 0; i < 10; ++i) {
            values.emplace_back("k" + std::to_string(i), std::string(34, 'v'));
        }
        start_write(values);
        // The queue must hold exactly the two blocks and the EC before any tick.
        ASSERT_EQ(command_queue.size(), 3u);
    }

    // Ticks until nothing is left to write or wait for; returns every write.
    std::vector<std::string> run_out(int ticks = 3000) {
        std::vector<std::string> written;
        for (int i = 0; i < ticks; ++i) {
            tick();
            for (std::string& frame : wire()) {
                written.push_back(std::move(frame));
            }
        }
        return written;
    }

    static int count(const std::vector<std::string>& texts, const std::string& text) {
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
};

// The block's length is 25: "Fzona1-7\r\n" plus "zona2-a~b\r\n" with "~" counted once. After the
// block's OK the EC goes out and progress reads "50", but rcfg stays "1". Only the EC's OK brings
// "100", rcfg "2" and an idle device.
TEST_F(ConfigWrite, IsFinishedOnlyWhenTheClosingEcHasTheDevicesOk) {
    start_write({{"zona1", "7"}, {"zona2", "a~b"}});
    EXPECT_EQ(device.sd.rcfg, "1");
    tick();
    // The "~" of a value travels escaped, or the device drops the whole block.
    EXPECT_EQ(wire(), std::vector<std::string>{"~0025Fzona1-7\r\nzona2-a\x7D\x3E"
                                               "b\r\n\x7F"});
    line->feed(kOkReceipt);
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{kEc});
    EXPECT_EQ(device.sd.status, status_writing_config) << "sent is not done";
    EXPECT_EQ(device.sd.rcfg, "1");
    EXPECT_EQ(device.sd.cfg_progress, "50");

    line->feed(kOkReceipt);
    tick();
    EXPECT_EQ(device.sd.status, status_idle);
    EXPECT_EQ(device.sd.rcfg, "2");
    EXPECT_EQ(device.sd.cfg_progress, "100");
    EXPECT_TRUE(command_queue.empty());
    EXPECT_TRUE(run_out(300).empty());
}

TEST_F(ConfigWrite, SilentDeviceFailsTheWriteAfterThreeWritesOfOneBlock) {
    start_three_frame_write();
    // A copy of the first block, taken from the queue before anything is written.
    const Bytes first_block = [] {
        Bytes frame;
        command_queue.front(frame);
        return frame;
    }();
    // The silent device sees the first block three times, never the EC, and the restart SF last.
    // The retry lines are numbered 1 and 2, and the failure line counts all 3 queued frames.
    const std::vector<std::string> written = run_out();
    EXPECT_EQ(count(written, test::text_of(first_block)), 3);
    EXPECT_EQ(count(written, kEc), 0) << "nothing after the lost block";
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), kSf) << "the device drops what it set aside";
    EXPECT_EQ(device.sd.rcfg, "4");
    EXPECT_EQ(device.sd.status, status_idle);
    EXPECT_TRUE(command_queue.empty());

    const std::vector<std::string> lines = errors();
    EXPECT_EQ(count(lines, "next try send packet queue.num_try = 1"), 1);
    EXPECT_EQ(count(lines, "next try send packet queue.num_try = 2"), 1);
    EXPECT_EQ(count(lines,
                    "configuration write failed: a block not acknowledged after 3 writes; 3 queued "
                    "frames dropped, exchange restarted"),
              1);
}

TEST_F(ConfigWrite, RefusedBlocksAreWrittenAgainThenFailTheWrite) {
    start_three_frame_write();
    // The device refuses everything (a login it does not have, say).
    line->set_on_write([this](const Bytes& frame) {
        if (frame.size() > 5 && frame[5] == 'F') {
            line->feed(kRefused);
        }
    });
    // 20 ticks are enough because every refusal arrives as soon as the frame is written.
    const std::vector<std::string> written = run_out(20);
    EXPECT_EQ(written.size(), 4u) << "three writes of the first block, then the restart";
    EXPECT_EQ(written.back(), kSf);
    EXPECT_EQ(device.sd.rcfg, "4");
    EXPECT_NE(device.sd.status, status_writing_config);
}

TEST_F(ConfigWrite, RefusedClosingEcFailsTheWriteToo) {
    start_write({{"zona1", "7"}});
    // Only the EC is refused; every other frame gets an OK.
    line->set_on_write([this](const Bytes& frame) {
        line->feed(test::text_of(frame) == kEc ? kRefused : kOkReceipt);
    });
    // The EC goes out three times; the failure line counts 1 queued frame, which is the EC itself.
    const std::vector<std::string> written = run_out(20);
    EXPECT_EQ(count(written, kEc), 3);
    EXPECT_EQ(device.sd.rcfg, "4");
    EXPECT_EQ(
        errors().back(),
        "configuration write failed: the closing EC not acknowledged after 3 writes; 1 queued "
        "frames dropped, exchange restarted");
}

// writes counts every frame written, and only the second one goes unanswered.
TEST_F(ConfigWrite, LostReceiptIsMadeUpByWritingTheBlockAgain) {
    start_three_frame_write();
    int writes = 0;
    line->set_on_write([&](const Bytes&) {
        // The device's OK for the second write is lost on the way.
        if (++writes != 2) {
            line->feed(kOkReceipt);
        }
    });
    // The lost receipt stays owed: the EC waits for the grace, then goes.
    const std::vector<std::string> written = run_out();
    ASSERT_EQ(written.size(), 4u) << "block, block, block again, EC";
    EXPECT_EQ(written[1], written[2]);
    EXPECT_EQ(written[3], kEc);
    EXPECT_EQ(device.sd.rcfg, "2");
}

// The device answers frame N's first write only after N went out again, and
// never answers frame N+1 (the closing EC). The OK owed to N's second write
// must not be taken for N+1's: the write fails instead of reading as done.
TEST_F(ConfigWrite, LateOkOfARewrittenFrameIsNeverCreditedToTheNextFrame) {
    // The block is written again once kReceiptWaitMs has passed. The OK that arrives 50 ticks
    // later is credited to the first write, so the second write's OK is still owed and the EC
    // waits. Only the second OK releases the EC, which then gets no answer, is written three times
    // in all, and ends with rcfg "4".
    start_write({{"zona1", "7"}});
    tick();
    const std::vector<std::string> first = wire();
    ASSERT_EQ(first.size(), 1u);
    const std::string block = first[0];
    for (int i = 0; i < static_cast<int>(kReceiptWaitMs) + 1; ++i) {
        tick();
    }
    EXPECT_EQ(wire(), std::vector<std::string>{block}) << "written again after the wait";
    for (int i = 0; i < 50; ++i) {
        tick();
    }
    line->feed(kOkReceipt);  // owed to the first write, 150 ms late
    tick();
    EXPECT_TRUE(wire().empty()) << "the second write's receipt is still owed";
    for (int i = 0; i < 100; ++i) {
        tick();
    }
    line->feed(kOkReceipt);  // owed to the second write
    tick();
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{kEc});
    EXPECT_EQ(device.sd.rcfg, "1") << "the EC has no receipt of its own yet";
    const std::vector<std::string> rest = run_out();
    EXPECT_EQ(count(rest, kEc), 2) << "three writes of the EC in all";
    EXPECT_EQ(device.sd.rcfg, "4");
}

// The 505-character value for "tn1" cannot fit any frame. write_config returns false and names the
// key, queues nothing, and keeps both entries waiting.
TEST_F(ConfigWrite, LineTooLongForAnyFrameFailsTheWholeWriteBeforeItStarts) {
    queue_write(device.config, "ab1", "short");
    queue_write(device.config, "tn1", std::string(505, 'x'));
    std::string key;
    EXPECT_FALSE(write_config(key));
    EXPECT_EQ(key, "tn1");
    EXPECT_TRUE(command_queue.empty()) << "no part of the write goes out";
    EXPECT_EQ(device.config.waiting_to_write_cfg.size(), 2u) << "nothing is forgotten";
    EXPECT_EQ(errors(), std::vector<std::string>{"config line too long, not sent: tn1"});
}

class PortSession : public LinkTest {};

// Closing the port empties both queues and clears the login, busy and pending_n2. The running
// upload's failure is logged before the summary of what was dropped.
TEST_F(PortSession, ClosingThePortDropsBothQueuesAndThePendingLogin) {
    open();
    command_queue.push(as_bytes("~0007FPL\x7F"));
    command_queue.push(as_bytes("~0007FMH\x7F"));
    queue_upload(Bytes(300, 1), false);
    command_queue.login_sent = true;
    command_queue.login_polls = 4;
    busy = true;
    device.pending_n2 = true;
    close_port();
    EXPECT_TRUE(command_queue.empty());
    EXPECT_TRUE(block_queue.empty());
    EXPECT_FALSE(command_queue.login_sent);
    EXPECT_EQ(command_queue.login_polls, 0);
    EXPECT_FALSE(busy);
    EXPECT_FALSE(device.pending_n2);
    const std::vector<std::string> lines = errors();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "file upload failed: link lost",
                         "port closed: dropped 2 queued command frames and 3 file blocks; the "
                         "pending login ends"}));
}

// A frame queued before any port was open is dropped when the port opens. After that the only
// write is the restart SF, and nothing follows its OK.
TEST_F(PortSession, OpeningAPortDropsWhatWasQueuedWithoutOne) {
    command_queue.push(as_bytes("~0007FPL\x7F"));
    open(true);
    EXPECT_TRUE(command_queue.empty());
    EXPECT_EQ(errors(),
              std::vector<std::string>{"port opened: dropped 1 queued command frames and 0 file "
                                       "blocks"});
    tick();
    EXPECT_EQ(wire(), std::vector<std::string>{kSf});
    line->feed(kOkReceipt);
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    EXPECT_TRUE(wire().empty()) << "nothing left over reaches the new device";
}

// Unplugging fails both running reads with "4", while rlog, set to "2" beforehand, reads "0".
// reset_all and reset_session keep rcfg at "4". Only a new config_read sets it back to "1", and
// rmsg stays "4".
TEST_F(PortSession, LostPortFailsRunningTransfersAndTheFailureOutlivesTheResets) {
    open();
    device.sd.status = status_reading_config;
    start_transfer(Transfer::config_read);
    start_transfer(Transfer::events);
    set_status_text(device, &StatusRecord::rlog, "2");
    line->unplug();
    tick();
    EXPECT_TRUE(port_closed());
    EXPECT_EQ(device.sd.status, status_no_connection);
    EXPECT_EQ(device.sd.rcfg, "4");
    EXPECT_EQ(device.sd.rmsg, "4");
    EXPECT_EQ(device.sd.rlog, "0") << "a finished read is not a failure";
    reset_all(device);
    reset_session(device);
    EXPECT_EQ(device.sd.rcfg, "4");
    start_transfer(Transfer::config_read);
    EXPECT_EQ(device.sd.rcfg, "1") << "until the next transfer of its kind starts";
    EXPECT_EQ(device.sd.rmsg, "4");
}

TEST_F(PortSession, WriteCutByAClosedPortFailsAndNothingOfItIsSentLater) {
    open();
    device.logged_in = true;
    queue_write(device.config, "zona1", "7");
    device.sd.status = status_writing_config;
    start_transfer(Transfer::config_write);
    std::string key;
    ASSERT_TRUE(write_config(key));
    tick();
    // The block went out but no OK came back before the port closed.
    close_port("port lost");
    EXPECT_EQ(device.sd.rcfg, "4");
    open();
    // Discards whatever the reopened port wrote, so the later check sees only writes caused by the
    // late OK.
    wire();
    line->feed(kOkReceipt);  // a late OK must not finish anything
    for (int i = 0; i < 5; ++i) {
        tick();
    }
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(device.sd.rcfg, "4");
}

struct UploadCut {
    int acknowledged;  // OK receipts before the port goes
    const char* rupd;
    friend std::ostream& operator<<(std::ostream& out, const UploadCut& c) {
        return out << c.acknowledged << " receipts -> rupd " << c.rupd;
    }
};

class UploadCutOff : public LinkTest, public ::testing::WithParamInterface<UploadCut> {};

// The 10-byte upload is one piece plus the end marker. With 0 or 1 OKs the cut marks it "4". With
// both OKs but no verdict it reads "3", and reset_all keeps either value.
TEST_P(UploadCutOff, KeepsSentButUnconfirmedApartFromFailed) {
    open();
    queue_upload(Bytes(10, 1), false);  // one piece and the end marker
    tick();
    for (int i = 0; i < GetParam().acknowledged; ++i) {
        line->feed(kOkReceipt);
        tick();
    }
    EXPECT_EQ(device.sd.rupd, "1");
    line->unplug();
    tick();
    EXPECT_EQ(device.sd.rupd, GetParam().rupd);
    reset_all(device);
    EXPECT_EQ(device.sd.rupd, GetParam().rupd);
}

std::string cut_name(const ::testing::TestParamInfo<UploadCut>& info) {
    return "after_" + std::to_string(info.param.acknowledged) + "_receipts";
}

INSTANTIATE_TEST_SUITE_P(Link, UploadCutOff,
                         ::testing::Values(UploadCut{0, "4"}, UploadCut{1, "4"}, UploadCut{2, "3"}),
                         cut_name);

// text points at the StatusRecord field through which this read reports its state.
struct ReadCase {
    Transfer transfer;
    std::int32_t status;
    std::string StatusRecord::*text;
    std::string own_packet;  // a packet of this read
    friend std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
        return out << "status " << c.status;
    }
};

class ReadSilence : public LinkTest, public ::testing::WithParamInterface<ReadCase> {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        open();
        device.logged_in = true;
        device.sd.status = GetParam().status;
        start_transfer(GetParam().transfer);
    }

    // One second passes with telemetry, as a device that ignores the read sends it.
    void second_of_telemetry() {
        clock.advance(999);
        line->feed(kTelemetry);
        tick();
    }
};

// Ten seconds of telemetry leave the read at "1"; the eleventh fails it, returns the device to
// idle and stops the transfer.
TEST_P(ReadSilence, ReadWithoutItsOwnPacketsFailsAfterTenSeconds) {
    for (int second = 0; second < 10; ++second) {
        second_of_telemetry();
    }
    EXPECT_EQ(device.sd.*GetParam().text, "1") << "telemetry flows, the read waits";
    second_of_telemetry();
    EXPECT_EQ(device.sd.*GetParam().text, "4");
    EXPECT_EQ(device.sd.status, status_idle) << "not stuck in the read";
    EXPECT_FALSE(transfer_running(GetParam().transfer));
}

// A packet of the read at 8 seconds starts the wait again, so 9 more seconds, 17 in all, still
// leave it at "1".
TEST_P(ReadSilence, EachPacketOfTheReadStartsTheWaitAgain) {
    for (int second = 0; second < 8; ++second) {
        second_of_telemetry();
    }
    line->feed(GetParam().own_packet);
    tick();
    for (int second = 0; second < 9; ++second) {
        second_of_telemetry();
    }
    EXPECT_EQ(device.sd.*GetParam().text, "1");
}

std::string read_name(const ::testing::TestParamInfo<ReadCase>& info) {
    switch (info.param.transfer) {
        case Transfer::events:
            return "events";
        case Transfer::logs:
            return "logs";
        default:
            return "configuration";
    }
}

// Each read's own packet: a configuration line, a first event block announcing one record, and a
// log count.
INSTANTIATE_TEST_SUITE_P(
    Link, ReadSilence,
    ::testing::Values(ReadCase{Transfer::config_read, status_reading_config, &StatusRecord::rcfg,
                               framed("0014Fzona1-1\r\n")},
                      ReadCase{Transfer::events, status_reading_events, &StatusRecord::rmsg,
                               framed(std::string("0009B\x81\x00\x01\x00", 9))},
                      ReadCase{Transfer::logs, status_reading_logs, &StatusRecord::rlog,
                               framed("0009FTL-5")}),
    read_name);

// The unfinished "~0007FE" is fed on the first port. Reopening must discard it, so the telemetry
// parses with no error line.
TEST_F(PortSession, ReopenedPortStartsWithAFreshPacket) {
    open();
    line->feed("~0007FE");
    tick();
    open();
    line->feed(kTelemetry);
    tick();
    EXPECT_TRUE(errors().empty()) << "the old half packet is no loss on the new port";
}

}  // namespace
}  // namespace korvan
