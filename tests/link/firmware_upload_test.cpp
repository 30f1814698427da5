/*
 * Checks how a firmware image is cut into upload blocks and how those blocks travel over the link.
 * upload_payloads gives each block's payload: a type byte, a sequence byte, then up to one piece
 * of the image. queue_upload frames those payloads into block_queue and resets the upload
 * counters. The UploadVerdict fixture runs whole uploads through tick() against a fake line that
 * acknowledges blocks, so the device's firmware result can be sent at chosen points and its effect
 * on device.sd.rupd, device.sd.upd and the error journal checked.
 */
#include "link/firmware_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "link/receipt_ledger.h"
#include "link_fixture.h"

namespace korvan {
namespace {

// One row of the layout table. For 600 bytes the image splits 256 + 256 + 88, so the payloads are
// 258, 258 and 90 bytes (two header bytes each), followed by a two-byte end marker numbered 3;
// total_blocks counts only the two whole pieces.
struct LayoutCase {
    std::size_t size;
    bool kind_flag;
    // type, sequence number and payload size of each block
    std::vector<std::vector<std::size_t>> blocks;
    int total_blocks;
    friend std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
        return out << c.size << " bytes, flag " << c.kind_flag;
    }
};

class UploadLayout : public test::LinkTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(UploadLayout, CutsTheImageInto256BytePiecesAndAnEndMarker) {
    const LayoutCase& c = GetParam();
    std::vector<std::uint8_t> image(c.size);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // A varying fill, so a piece copied from the wrong offset fails the comparison below.
        image[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::vector<Bytes> payloads = upload_payloads(image, c.kind_flag);
    ASSERT_EQ(payloads.size(), c.blocks.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(payloads[i][0], c.blocks[i][0]) << "block " << i;
        EXPECT_EQ(payloads[i][1], c.blocks[i][1]) << "block " << i;
        ASSERT_EQ(payloads[i].size(), c.blocks[i][2]) << "block " << i;
        EXPECT_TRUE(std::equal(payloads[i].begin() + 2, payloads[i].end(), image.begin() + at));
        // Each payload carries its slice of the image after the two header bytes; the slices added
        // up must give back the whole image.
        at += payloads[i].size() - 2;
    }
    EXPECT_EQ(at, image.size());

    // A leftover count that queue_upload must reset.
    blocks_sent = 5;
    open();
    queue_upload(image, c.kind_flag);
    EXPECT_EQ(total_blocks, c.total_blocks);
    EXPECT_EQ(blocks_sent, 0);
    EXPECT_TRUE(block_queue.start);
    EXPECT_EQ(block_queue.size(), payloads.size());
    Bytes front;
    ASSERT_TRUE(block_queue.front(front));
    Bytes expected;
    // The queued front frame is the first payload framed with a length of its size plus 5.
    ASSERT_TRUE(build_block_frame(payloads[0], static_cast<int>(payloads[0].size()) + 5, expected));
    EXPECT_EQ(front, expected);
}

// In every row the first block's type byte differs from the later ones' by 0x80 and depends on the
// flag; an empty image still yields one end-marker block, numbered 0.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadLayout,
    ::testing::Values(
        LayoutCase{600, false, {{0x84, 0, 258}, {0x04, 1, 258}, {0x04, 2, 90}, {0x04, 3, 2}}, 2},
        LayoutCase{512, true, {{0x83, 0, 258}, {0x03, 1, 258}, {0x03, 2, 2}}, 2},
        LayoutCase{0, false, {{0x84, 0, 2}}, 0}, LayoutCase{0, true, {{0x83, 0, 2}}, 0}));

TEST(UploadLayoutWrap, SequenceNumberWrapsAfter255) {
    const std::vector<Bytes> payloads =
        upload_payloads(std::vector<std::uint8_t>(257 * kUploadPiece), false);
    // 257 whole pieces plus the end marker make 258 blocks; the sequence byte counts modulo 256,
    // so block 256 is numbered 0 and block 257 is numbered 1.
    ASSERT_EQ(payloads.size(), 258u);
    EXPECT_EQ(payloads[255][1], 255);
    EXPECT_EQ(payloads[256][1], 0);
    EXPECT_EQ(payloads[257][1], 1);
}

TEST(UploadFrame, FullBlockHasLengthField0263) {
    std::vector<std::uint8_t> image(256, 0x41);
    const std::vector<Bytes> payloads = upload_payloads(image, true);
    Bytes frame;
    ASSERT_TRUE(build_block_frame(payloads[0], static_cast<int>(payloads[0].size()) + 5, frame));
    // 256 bytes make a 258-byte payload, and 258 + 5 gives the declared length 0263 ahead of the
    // type letter B.
    EXPECT_EQ(test::text_of(Bytes(frame.begin(), frame.begin() + 6)), "~0263B");
}

class BlockQueueUpload : public test::LinkTest {};

TEST_F(BlockQueueUpload, NewUploadReplacesTheOneInProgress) {
    open();
    queue_upload(std::vector<std::uint8_t>(2000, 1), false);
    Bytes frame;
    int tries = 0;
    // The first call hands out block 0; the second, told a receipt came, moves on to block 1.
    ASSERT_EQ(block_queue.next_block(true, frame, tries), BlockTurn::first);
    ASSERT_EQ(block_queue.next_block(true, frame, tries), BlockTurn::next);
    queue_upload(std::vector<std::uint8_t>(10, 2), true);
    // The acknowledgement of an old block must not pop the new first block.
    EXPECT_EQ(block_queue.next_block(true, frame, tries), BlockTurn::first);
    // frame[6] is the first byte after the six-byte head, and 0x83 is the first-block type for
    // flag true, so the frame belongs to the new upload; its 10 bytes fit one piece, leaving that
    // piece and the end marker queued.
    EXPECT_EQ(frame[6], 0x83);
    EXPECT_EQ(block_queue.size(), 2u);
}

TEST_F(BlockQueueUpload, UploadWithoutAPortFailsAtOnce) {
    queue_upload(std::vector<std::uint8_t>(600, 1), false);
    EXPECT_TRUE(block_queue.empty()) << "blocks would wait for whatever device comes next";
    // With no port open the upload is refused on the spot and reported in rupd and the journal.
    EXPECT_EQ(device.sd.rupd, "4");
    EXPECT_EQ(errors(), std::vector<std::string>{"file upload failed: no port open"});
}

TEST_F(BlockQueueUpload, QueuedUploadShowsRunningAtOnce) {
    open();
    // The value the failed upload above leaves; queuing must overwrite it at once.
    device.sd.rupd = "4";
    queue_upload(std::vector<std::uint8_t>(600, 1), false);
    EXPECT_EQ(device.sd.rupd, "1");
    EXPECT_TRUE(transfer_running(Transfer::upload));
}

// The device's verdict counts only at the end of the upload it belongs to.
class UploadVerdict : public test::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        open();
    }

    // A device that acknowledges every block; `before_ok` is sent ahead of
    // the OK of the block numbered `at` (the end marker when `at` is -1).
    void answer_blocks(std::string before_ok = "", int at = -1) {
        line->set_on_write([this, before_ok, at](const Bytes& frame) {
            // frame[5] is the type letter after the start byte and four length digits.
            if (frame.size() > 5 && frame[5] == 'A') {
                return;  // our own receipts are owed nothing
            }
            // Any other frame, such as a command, just gets an OK.
            if (frame.size() < 8 || frame[5] != 'B') {
                line->feed(test::framed("0005A"));
                return;
            }
            // The end marker's two-byte payload gives the length 0007, and in these uploads no
            // other block has a length ending in 7.
            const bool end_marker = frame[4] == '7';
            // frame[7] is the sequence byte, so `at` picks a block by its number.
            if (!before_ok.empty() && ((at < 0 && end_marker) || frame[7] == at)) {
                line->feed(test::framed(before_ok));
            }
            line->feed(test::framed("0005A"));
        });
    }

    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            tick();
        }
    }

    static std::string upd() {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        return device.sd.upd;
    }
};

TEST_F(UploadVerdict, StrayResultMidwayIsIgnoredAndALaterUnplugStillFails) {
    // 0010FUR0-1 declares 4 + 1 + 5 = 10 bytes. The test expects the 64-piece upload still running
    // after 30 ticks, both when block 10's result arrives and when the line is unplugged.
    answer_blocks("0010FUR0-1", 10);
    queue_upload(std::vector<std::uint8_t>(64 * 256, 0x5A), false);
    run(30);
    EXPECT_EQ(device.sd.rupd, "1") << "block 10's stray success is not the verdict";
    EXPECT_FALSE(port_closed());
    const std::vector<std::string> lines = errors();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "firmware result UR0-1 out of turn, ignored"),
              1);
    line->unplug();
    tick();
    EXPECT_EQ(device.sd.rupd, "4");
}

TEST_F(UploadVerdict, StrayRestartResultDoesNotCloseThePort) {
    // A result arriving at block 2 of ten pieces, checked after five ticks while the upload still
    // runs.
    answer_blocks("0010FUR1-2", 2);
    queue_upload(std::vector<std::uint8_t>(10 * 256, 0x5A), false);
    run(5);
    EXPECT_FALSE(port_closed());
    EXPECT_EQ(device.sd.rupd, "1");
}

TEST_F(UploadVerdict, ResultWithoutAnyUploadIsIgnored) {
    // No upload is queued, so the result has no end marker to belong to, and rupd keeps the value
    // set here.
    set_status_text(device, &StatusRecord::rupd, "0");
    line->feed(test::framed("0010FUR0-0"));
    tick();
    EXPECT_EQ(device.sd.rupd, "0");
    EXPECT_EQ(errors(), std::vector<std::string>{"firmware result UR0-0 out of turn, ignored"});
}

TEST_F(UploadVerdict, ResultOvertakingTheEndMarkersOkIsHeldUntilThatOk) {
    // Without `at`, the result is fed just before the end marker's OK and so overtakes it; it
    // takes effect only once that OK is read, ending at rupd 2 and upd 100.
    answer_blocks("0010FUR0-1");
    queue_upload(std::vector<std::uint8_t>(3 * 256, 0x5A), false);
    run(10);
    EXPECT_EQ(device.sd.rupd, "2");
    EXPECT_EQ(upd(), "100");
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "firmware result UR0-1 before the end marker's receipt, held",
                            "firmware result UR0-1 applied after the end marker's "
                            "receipt",
                            "Load main proc firmware success."}));
}

TEST_F(UploadVerdict, HeldResultIsDroppedWhenTheEndMarkerIsNeverAcknowledged) {
    // A device that sends the result for the end marker but never that marker's OK, while
    // answering every other frame.
    line->set_on_write([this](const Bytes& frame) {
        if (frame.size() > 5 && frame[5] == 'A') {
            return;
        }
        if (frame.size() >= 8 && frame[5] == 'B' && frame[4] == '7') {
            line->feed(test::framed("0010FUR0-1"));  // the verdict, but never the OK
            return;
        }
        line->feed(test::framed("0005A"));
    });
    queue_upload(std::vector<std::uint8_t>(256, 0x5A), false);
    // Enough ticks for three unanswered tries of the end marker and the grace after them, with ten
    // to spare.
    run(3 * static_cast<int>(kReceiptWaitMs) + static_cast<int>(kReceiptGraceMs) + 10);
    EXPECT_EQ(device.sd.rupd, "4");
    const std::vector<std::string> lines = errors();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "firmware result UR0-1 dropped: the upload failed"),
        1);
}

TEST_F(UploadVerdict, LinkLostBeforeTheEndMarkersOkFailsAfterItIsUnconfirmed) {
    answer_blocks();
    // One piece and the end marker, both acknowledged within five ticks; rupd stays 1 while no
    // result has come.
    queue_upload(std::vector<std::uint8_t>(256, 0x5A), false);
    run(5);
    EXPECT_EQ(device.sd.rupd, "1");
    line->unplug();
    // Losing the line at this point gives 3, not the 4 that an unplug in the middle of an upload
    // gives in the first UploadVerdict test.
    tick();
    EXPECT_EQ(device.sd.rupd, "3") << "every block taken, no verdict";
}

}  // namespace
}  // namespace korvan
