/*
 * Checks the framing layer through examples. An outgoing frame is '~', a four-digit length, a type
 * letter, the escaped content and 0x7F, and the length counts the unescaped content plus 5.
 * PacketQueue tests cover the push limit, what pop and front report, and what clear resets.
 * FrameReader tests feed byte streams through read_frames and compare the packets and FrameEvent
 * values it reports, including state kept between calls.
 */
#include "link/frames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "link/packet_queue.h"
#include "link_fixture.h"

namespace korvan {
namespace {

using test::bytes_of;
using test::text_of;

TEST(CommandFrame, WrapsTextWithLengthAndType) {
    Bytes out;
    ASSERT_TRUE(build_command_frame(as_bytes("EC"), out));
    // Two content bytes plus 5 give 0007; empty content gives 0005.
    EXPECT_EQ(text_of(out), "~0007FEC\x7F");
    ASSERT_TRUE(build_command_frame({}, out));
    EXPECT_EQ(text_of(out), "~0005F\x7F");
}

TEST(CommandFrame, EscapesFramingBytesAndKeepsUnescapedLength) {
    Bytes out;
    ASSERT_TRUE(build_command_frame(as_bytes("zona2-a~b}c\x7F\r\n"), out));
    // The 14 content bytes declare 0019 although 17 are sent after escaping: 0x7E, 0x7D and 0x7F
    // become 0x7D followed by 0x3E, 0x3D and 0x3F, while CR and LF pass unchanged.
    EXPECT_EQ(text_of(out),
              "~0019Fzona2-a\x7D\x3E"
              "b\x7D\x3D"
              "c\x7D\x3F\r\n\x7F");
}

TEST(EscapedFrame, EscapesTheContentOnly) {
    // Only the bytes between the first and the last are escaped, so the frame's own start and end
    // bytes survive, and an already plain frame comes back unchanged.
    EXPECT_EQ(text_of(escaped_frame(as_bytes("~0008FA~\x7F"))), "~0008FA\x7D\x3E\x7F");
    EXPECT_EQ(text_of(escaped_frame(as_bytes("~0007FEC\x7F"))), "~0007FEC\x7F");
    EXPECT_EQ(escaped_frame({}).size(), 0u);
}

TEST(CommandFrame, TakesAtMost507Bytes) {
    Bytes out;
    const std::string largest(507, 'x');
    ASSERT_TRUE(build_command_frame(as_bytes(largest), out));
    // 507 + 5 = 512 is the largest length accepted; the frame is 514 bytes once the start byte,
    // four digits, type letter and end byte are added.
    EXPECT_EQ(text_of(out).substr(0, 6), "~0512F");
    EXPECT_EQ(out.size(), 507u + 7u);
    Bytes untouched = bytes_of("keep");
    // A refused frame leaves the output buffer as it was.
    EXPECT_FALSE(build_command_frame(as_bytes(std::string(508, 'x')), untouched));
    EXPECT_EQ(text_of(untouched), "keep");
}

TEST(BlockFrame, EscapesFramingBytesAndKeepsUnescapedLength) {
    Bytes out;
    const Bytes payload{0x84, 0x00, 0x7E, 0x41, 0x7F, 0x7D};
    // The length argument, 11 here, is written as given, and the payload is escaped with the same
    // mapping as command frames.
    ASSERT_TRUE(build_block_frame(payload, 11, out));
    const Bytes expected{0x7E, '0',  '0',  '1',  '1',  'B',  0x84, 0x00,
                         0x7D, 0x3E, 0x41, 0x7D, 0x3F, 0x7D, 0x3D, 0x7F};
    EXPECT_EQ(out, expected);
}

TEST(BlockFrame, LoginLengthValueIsTakenAsGiven) {
    Bytes out;
    ASSERT_TRUE(build_block_frame(Bytes(18, 'a'), 23, out));
    EXPECT_EQ(text_of(out), "~0023B" + std::string(18, 'a') + "\x7F");
}

TEST(PushBlock, Refuses508BytesAndFrames507As0512) {
    PacketQueue queue;
    // The same 507-byte ceiling as command frames; the refused block is not queued, so one entry
    // remains.
    EXPECT_TRUE(queue.push_block(Bytes(507, 'a')));
    EXPECT_FALSE(queue.push_block(Bytes(508, 'a')));
    Bytes front;
    ASSERT_TRUE(queue.front(front));
    EXPECT_EQ(text_of(front).substr(0, 6), "~0512B");
    EXPECT_EQ(queue.size(), 1u);
}

TEST(PacketQueueOps, PopReportsEmptinessAndClearResetsRetryState) {
    PacketQueue queue;
    queue.push(as_bytes("a"));
    queue.push(as_bytes("b"));
    // pop reports whether the queue is empty afterwards: false while b remains, true after the
    // last pop and also on an already empty queue.
    EXPECT_FALSE(queue.pop());
    Bytes front;
    ASSERT_TRUE(queue.front(front));
    EXPECT_EQ(text_of(front), "b");
    EXPECT_TRUE(queue.pop());
    EXPECT_TRUE(queue.pop());
    EXPECT_FALSE(queue.front(front));
    // On an empty queue front fails and empties its output.
    EXPECT_TRUE(front.empty());
    queue.replace_with_upload({bytes_of("x")});
    queue.num_try = 2;
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.num_try, 0);
    // replace_with_upload marks the queue as the start of an upload; clear drops that mark along
    // with the try count.
    EXPECT_FALSE(queue.start);
}

TEST(PacketQueueOps, FrontIsACopyThatOutlivesAClear) {
    PacketQueue queue;
    queue.push(as_bytes("~0007FPL\x7F"));
    Bytes front;
    ASSERT_TRUE(queue.front(front));
    queue.clear();
    EXPECT_EQ(text_of(front), "~0007FPL\x7F");
}

// One reader case: the input stream and the packets and events read_frames must produce, in order.
struct ReadCase {
    const char* name;
    Bytes stream;
    std::vector<std::string> packets;
    std::vector<FrameEvent> events;
    friend std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }
};

class ReadFrames : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFrames, CutsTheStreamIntoPackets) {
    const ReadCase& c = GetParam();
    FrameReader reader;
    std::vector<Bytes> packets;
    std::vector<FrameEvent> events;
    // Packets come back without start and end bytes and with escapes undone.
    read_frames(reader, c.stream, packets, events);
    std::vector<std::string> texts;
    for (const Bytes& packet : packets) {
        texts.push_back(text_of(packet));
    }
    EXPECT_EQ(texts, c.packets);
    EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFrames,
    ::testing::Values(
        ReadCase{"plain", bytes_of("~0005A\x7F"), {"0005A"}, {FrameEvent::packet}},
        ReadCase{"escaped",
                 {0x7E, '0', '0', '0', '7', 'F', 0x7D, 0x3E, 'C', 0x7F},
                 {std::string("0007F\x7E"
                              "C")},
                 {FrameEvent::packet}},
        ReadCase{"second start drops partial",
                 bytes_of("~00~0005A\x7F"),
                 {"0005A"},
                 {FrameEvent::lost, FrameEvent::packet}},
        ReadCase{"lone end", bytes_of("\x7F"), {}, {FrameEvent::lone_end}},
        ReadCase{"empty frame counts as lone end", bytes_of("~\x7F"), {}, {FrameEvent::lone_end}},
        ReadCase{"bytes before start dropped",
                 bytes_of("junk~0005A\x7F"),
                 {"0005A"},
                 {FrameEvent::packet}},
        ReadCase{"two packets",
                 bytes_of("~0005A\x7F~0007FEC\x7F"),
                 {"0005A", "0007FEC"},
                 {FrameEvent::packet, FrameEvent::packet}},
        ReadCase{"start byte clears a pending escape",
                 {0x7D, 0x7E, 0x01, 0x7F},
                 {std::string("\x01")},
                 {FrameEvent::packet}},
        ReadCase{"stray escape before a start byte leaves the frame whole",
                 bytes_of("\x7D~0005A\x7F"),
                 {"0005A"},
                 {FrameEvent::packet}},
        ReadCase{"end byte clears a pending escape",
                 bytes_of("~0007FEC\x7D\x7F~0005A\x7F"),
                 {"0007FEC", "0005A"},
                 {FrameEvent::packet, FrameEvent::packet}},
        ReadCase{"longest declarable frame is kept",
                 bytes_of("~" + std::string(999, 'x') + "\x7F"),
                 {std::string(999, 'x')},
                 {FrameEvent::packet}},
        ReadCase{"longer frame is dropped up to the next start byte",
                 bytes_of("~" + std::string(1000, 'x') + "yy\x7F~0005A\x7F"),
                 {"0005A"},
                 {FrameEvent::too_long, FrameEvent::lone_end, FrameEvent::packet}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) {
        // gtest parameter names may hold only letters, digits and underscores, so spaces become
        // underscores.
        std::string name = param.param.name;
        for (char& c : name) {
            if (c == ' ') {
                c = '_';
            }
        }
        return name;
    });

// A start byte followed by megabytes without an end byte: the reader never
// holds more than one frame's worth.
TEST(ReadFramesSplit, EndlessFrameKeepsTheMemoryFlat) {
    FrameReader reader;
    std::vector<Bytes> packets;
    std::vector<FrameEvent> events;
    read_frames(reader, bytes_of("~"), packets, events);
    const Bytes chunk(64 * 1024, 'x');
    // 256 chunks of 64 KiB with no end byte; the buffer's capacity must stay bounded on every
    // round, and the overrun is reported once, not once per chunk.
    for (int i = 0; i < 256; ++i) {  // 16 MiB
        read_frames(reader, chunk, packets, events);
        ASSERT_LE(reader.current_packet.capacity(), 2 * kMaxFrameContent);
    }
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(events, std::vector<FrameEvent>{FrameEvent::too_long});
}

TEST(ReadFramesSplit, KeepsAPartialPacketAcrossReads) {
    FrameReader reader;
    std::vector<Bytes> packets;
    std::vector<FrameEvent> events;
    // The read ends on an escape byte, which must stay pending so that the 0x3E opening the next
    // read turns back into 0x7E.
    read_frames(reader, bytes_of("~0007F\x7D"), packets, events);
    EXPECT_TRUE(packets.empty());
    read_frames(reader,
                bytes_of("\x3E"
                         "C\x7F"),
                packets, events);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(text_of(packets[0]), std::string("0007F\x7E"
                                               "C"));
}

}  // namespace
}  // namespace korvan
