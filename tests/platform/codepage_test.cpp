/*
 * Checks the conversion between Windows-1251 bytes and UTF-8 text in both directions: a round trip
 * over every nonzero byte, a table of fixed pairs run each way, invalid UTF-8 input, and
 * characters the code page cannot hold.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvan::platform {
namespace {

TEST(Codepage, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // Bytes 1 through 255, so 255 characters; the round trip passes only if each one converts to
    // UTF-8 and back to the same byte.
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(utf8_to_cp1251(cp1251_to_utf8(all)), all);
}

struct Pair {
    std::string cp1251;
    std::string utf8;
    // Printing the UTF-8 side lets gtest show a failing parameter as readable text.
    friend std::ostream& operator<<(std::ostream& out, const Pair& p) { return out << p.utf8; }
};

class CodepageTable : public ::testing::TestWithParam<Pair> {};

TEST_P(CodepageTable, ConvertsBothWays) {
    EXPECT_EQ(cp1251_to_utf8(GetParam().cp1251), GetParam().utf8);
    EXPECT_EQ(utf8_to_cp1251(GetParam().utf8), GetParam().cp1251);
}

// The empty pair checks that empty input gives empty output both ways.
INSTANTIATE_TEST_SUITE_P(Letters, CodepageTable,
                         ::testing::Values(Pair{"abc 123", "abc 123"},
                                           Pair{"\xCF\xF0\xE8\xE1\xEE\xF0", "Прибор"},
                                           Pair{"\xC0\xDF\xE0\xFF", "АЯая"},
                                           Pair{"\xA8\xB8\xB9", "Ёё№"}, Pair{"\x88\x96", "€–"},
                                           Pair{"", ""}));

TEST(Codepage, InvalidUtf8GivesEmptyText) {
    for (const std::string bad :
         {"\xC3", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xE2\x82", "\xFF"}) {
        // Each input gives empty text as a whole, even one that starts with plain letters, rather
        // than a partly converted string.
        EXPECT_EQ(utf8_to_cp1251(bad), "") << bad;
    }
}

TEST(Codepage, CharactersWithoutAWindows1251FormBecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_cp1251("a\xE4\xB8\xAD"
                             "b"),
              "a?b");                                    // a CJK ideograph
    EXPECT_EQ(utf8_to_cp1251("\xF0\x9F\x98\x80"), "?");  // an emoji
    EXPECT_EQ(utf8_to_cp1251("\xC3\xA9"), "?");          // e with acute accent
}

}  // namespace
}  // namespace korvan::platform
