// The viewer's hex view: offsets, hex cells and the text column, byte-exact.
#include <gtest/gtest.h>

#include <string>

#include "ui/hex_view.h"

namespace korvan {
namespace {

// name becomes the suffix of each parameterized test's name through the lambda at the end of the
// instantiation.
struct HexCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string dump;
};

class HexDump : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexDump, OffsetsHexAndText) {
    EXPECT_EQ(hex_dump(GetParam().bytes, GetParam().encoding), GetParam().dump);
}

// Each line has an 8-digit hex offset and two spaces, then 16 hex cells with an extra space after
// the eighth, padded so the text column lines up on short lines. Empty input gives no line at all.
// Unprintable bytes show as '.'. In cp1251, letters show as Cyrillic and 0x80 as '.'. In UTF-8, a
// two-byte letter shows on its first cell and a space fills its second.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexDump,
    ::testing::Values(
        HexCase{"Empty", "", TextEncoding::cp1251, ""},
        HexCase{"Frame",
                "\x7E"
                "0007FEC\x7F",
                TextEncoding::cp1251,
                "00000000  7e 30 30 30 37 46 45 43  7f                       ~0007FEC."},
        // A CR LF byte pair and a device text that reads "<0d>" differ here.
        HexCase{"LineBreakBytes", "A\r\n", TextEncoding::cp1251,
                "00000000  41 0d 0a                                          A.."},
        HexCase{"LiteralEscapeText", "<0d>", TextEncoding::cp1251,
                "00000000  3c 30 64 3e                                       <0d>"},
        HexCase{"SixteenAndOne", "0123456789abcdefZ", TextEncoding::cp1251,
                "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
                "00000010  5a                                                Z"},
        HexCase{"Cp1251Letters", "\xD1\xE5\xF2\xFC\xA8\x80", TextEncoding::cp1251,
                "00000000  d1 e5 f2 fc a8 80                                 СетьЁ."},
        HexCase{"Utf8Letters", "Сеть", TextEncoding::utf8,
                "00000000  d0 a1 d0 b5 d1 82 d1 8c                           С е т ь "},
        // A character cut by the line end shows as dots on both lines.
        HexCase{"Utf8AcrossLines", std::string(15, '.') + "ж", TextEncoding::utf8,
                "00000000  2e 2e 2e 2e 2e 2e 2e 2e  2e 2e 2e 2e 2e 2e 2e d0  ................\n"
                "00000010  b6                                                ."},
        HexCase{"Utf8Invalid",
                "\xFF"
                "a",
                TextEncoding::utf8,
                "00000000  ff 61                                             .a"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A raw port record with bytes "\r" dumps those bytes, not its text "<0d>"; a record with no port
// bytes dumps its text after the 14-character stamp.
TEST(HexDump, RecordDumpsItsPortBytesOrItsTextAfterTheStamp) {
    const DebugRecord received = {kind_pk7_in_raw, "10:00:00.000  <0d>", TextEncoding::cp1251,
                                  "\r"};
    EXPECT_EQ(hex_dump(received), "00000000  0d                                                .");
    const DebugRecord request = {kind_json_in, "10:00:00.000  ok", TextEncoding::utf8, {}};
    EXPECT_EQ(hex_dump(request), "00000000  6f 6b                                             ok");
}

}  // namespace
}  // namespace korvan
