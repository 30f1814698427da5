#include "link/firmware_upload.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "link_fixture.h"

namespace korvan {
namespace {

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
        at += payloads[i].size() - 2;
    }
    EXPECT_EQ(at, image.size());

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
    ASSERT_TRUE(build_block_frame(payloads[0], static_cast<int>(payloads[0].size()) + 5, expected));
    EXPECT_EQ(front, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UploadLayout,
    ::testing::Values(
        LayoutCase{600, false, {{0x84, 0, 258}, {0x04, 1, 258}, {0x04, 2, 90}, {0x04, 3, 2}}, 2},
        LayoutCase{512, true, {{0x83, 0, 258}, {0x03, 1, 258}, {0x03, 2, 2}}, 2},
        LayoutCase{0, false, {{0x84, 0, 2}}, 0}, LayoutCase{0, true, {{0x83, 0, 2}}, 0}));

TEST(UploadLayoutWrap, SequenceNumberWrapsAfter255) {
    const std::vector<Bytes> payloads =
        upload_payloads(std::vector<std::uint8_t>(257 * kUploadPiece), false);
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
    EXPECT_EQ(test::text_of(Bytes(frame.begin(), frame.begin() + 6)), "~0263B");
}

class BlockQueueUpload : public test::LinkTest {};

TEST_F(BlockQueueUpload, NewUploadReplacesTheOneInProgress) {
    open();
    queue_upload(std::vector<std::uint8_t>(2000, 1), false);
    Bytes frame;
    int tries = 0;
    ASSERT_EQ(block_queue.next_block(true, frame, tries), BlockTurn::first);
    ASSERT_EQ(block_queue.next_block(true, frame, tries), BlockTurn::next);
    queue_upload(std::vector<std::uint8_t>(10, 2), true);
    // The acknowledgement of an old block must not pop the new first block.
    EXPECT_EQ(block_queue.next_block(true, frame, tries), BlockTurn::first);
    EXPECT_EQ(frame[6], 0x83);
    EXPECT_EQ(block_queue.size(), 2u);
}

TEST_F(BlockQueueUpload, UploadWithoutAPortFailsAtOnce) {
    queue_upload(std::vector<std::uint8_t>(600, 1), false);
    EXPECT_TRUE(block_queue.empty()) << "blocks would wait for whatever device comes next";
    EXPECT_EQ(device.sd.rupd, "4");
    EXPECT_EQ(errors(), std::vector<std::string>{"file upload failed: no port open"});
}

TEST_F(BlockQueueUpload, QueuedUploadShowsRunningAtOnce) {
    open();
    device.sd.rupd = "4";
    queue_upload(std::vector<std::uint8_t>(600, 1), false);
    EXPECT_EQ(device.sd.rupd, "1");
    EXPECT_TRUE(transfer_running(Transfer::upload));
}

}  // namespace
}  // namespace korvan
