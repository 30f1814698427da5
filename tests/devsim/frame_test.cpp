/*
 * Tests devsim framing. packet_content builds a five-character header of length and type followed
 * by the payload. wire_frame wraps content between '~' and 0x7f and escapes reserved bytes.
 * FrameReader cuts packets from a byte stream, keeps partial packets across feeds and counts the
 * ones it drops. check_header classifies a packet's length field.
 */
#include "devsim/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan::devsim {
namespace {

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A '1' in the first header character is classed encrypted below, so the length sits in three
// digits and counts the five header characters. 994 payload bytes plus 5 gives 999; 995 would need
// 1000, so the result is empty.
TEST(PacketContent, LengthFieldCountsHeaderAndPayload) {
    EXPECT_EQ(text(packet_content('A', {})), "0005A");
    EXPECT_EQ(text(packet_content('F', to_bytes("EC"))), "0007FEC");
    EXPECT_EQ(text(packet_content('F', Bytes(994, 'x'))).substr(0, 5), "0999F");
    EXPECT_TRUE(packet_content('F', Bytes(995, 'x')).empty());
}

struct WireCase {
    std::string name;
    std::string content;
    std::string wire;
};

class WireFrame : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireFrame, EscapesReservedBytesAndAddsStartAndEnd) {
    EXPECT_EQ(text(wire_frame(to_bytes(GetParam().content))), GetParam().wire);
}

// Reserved bytes are sent as 0x7d followed by the byte XOR 0x40: 0x7e becomes 7d 3e, 0x7f becomes
// 7d 3f and 0x7d becomes 7d 3d. Explicit string lengths keep the NUL bytes in ZeroByteKept.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireFrame,
    ::testing::Values(WireCase{"Plain", "0005A", "~0005A\x7f"},
                      WireCase{"ReservedBytes", std::string("0008B\x7e\x7f\x7d", 8),
                               std::string("~0008B\x7d\x3e\x7d\x3f\x7d\x3d\x7f", 13)},
                      WireCase{"ZeroByteKept", std::string("0006G\x00", 6),
                               std::string("~0006G\x00\x7f", 8)}),
    [](const auto& param_info) { return param_info.param.name; });

struct StreamCase {
    std::string name;
    std::string stream;
    std::vector<std::string> packets;
    int dropped;
};

class FrameReaderStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameReaderStream, CutsPackets) {
    const StreamCase& c = GetParam();
    FrameReader reader;
    std::vector<Bytes> packets;
    const Bytes stream = to_bytes(c.stream);
    reader.feed(stream.data(), stream.size(), packets);
    std::vector<std::string> got;
    for (const Bytes& p : packets) {
        got.push_back(text(p));
    }
    EXPECT_EQ(got, c.packets);
    // dropped counts only partial packets cut off by a new start. A lone end marker and bytes
    // before a start are ignored without counting.
    EXPECT_EQ(reader.dropped(), c.dropped);
}

// Adjacent literals split "\x7d\x3e" from "C" because C is a hex digit and would extend the
// escape. A new start also clears a pending 0x7d.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameReaderStream,
    ::testing::Values(StreamCase{"Receipt", "~0005A\x7f", {"0005A"}, 0},
                      StreamCase{"Escaped",
                                 "~0007F\x7d\x3e"
                                 "C\x7f",
                                 {"0007F\x7e"
                                  "C"},
                                 0},
                      StreamCase{"SecondStartDropsPartial", "~00~0005A\x7f", {"0005A"}, 1},
                      StreamCase{"LoneEndIgnored", "\x7f", {}, 0},
                      StreamCase{"BytesBeforeStartIgnored", "xy\x7d~0007FEC\x7f", {"0007FEC"}, 0},
                      StreamCase{"StartClearsPendingEscape", "~00\x7d~0005A\x7f", {"0005A"}, 1},
                      StreamCase{"TwoPackets", "~0005A\x7f~0007FSF\x7f", {"0005A", "0007FSF"}, 0}),
    [](const auto& param_info) { return param_info.param.name; });

// A trailing 0x7d stays pending across feeds, so 7d then 3f yields 0x7f in the packet.
TEST(FrameReader, KeepsPartialPacketAcrossFeeds) {
    FrameReader reader;
    std::vector<Bytes> packets;
    const Bytes first = to_bytes("~0007F\x7d");
    const Bytes second = to_bytes(
        "\x3f"
        "C\x7f");
    reader.feed(first.data(), first.size(), packets);
    EXPECT_TRUE(packets.empty());
    reader.feed(second.data(), second.size(), packets);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(text(packets[0]),
              "0007F\x7f"
              "C");
}

struct HeaderCase {
    std::string name;
    std::string packet;
    HeaderCheck expected;
};

class HeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderChecks, ClassifiesLengthField) {
    EXPECT_EQ(check_header(to_bytes(GetParam().packet)), GetParam().expected);
}

// The stated length is compared with the bytes present: "0006FEC" has 7, so it is short, and
// "0008FEC" is long. A non-digit in the length is also classed declared_long.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderChecks,
    ::testing::Values(HeaderCase{"Receipt", "0005A", HeaderCheck::ok},
                      HeaderCase{"Command", "0007FEC", HeaderCheck::ok},
                      HeaderCase{"NoHeader", "000", HeaderCheck::no_header},
                      HeaderCase{"Encrypted", "1007FEC", HeaderCheck::encrypted},
                      HeaderCase{"DeclaredShort", "0006FEC", HeaderCheck::declared_short},
                      HeaderCase{"DeclaredLong", "0008FEC", HeaderCheck::declared_long},
                      HeaderCase{"NonDigitLength", "00x7FEC", HeaderCheck::declared_long}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace korvan::devsim
