/*
 * Tests DeviceConfig::from_template, which skips the header line, reads "key-value" lines that end
 * in a line feed with the key lower-cased and the value taken after the first dash, and takes the
 * module version from an "SV" line. It also covers set, which replaces in place or appends;
 * read_lines, which folds runs of numbered keys; parse_line; and split_lines.
 */
#include "devsim/device_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan::devsim {
namespace {

TEST(DeviceConfig, ReadsTemplateLinesAfterTheHeader) {
    const DeviceConfig config = DeviceConfig::from_template(
        "head-er ver.1\r\nTD-S1010\r\nzona1-1\nph1-+7-000\r\nSV3.1\r\nno dash\r\nlast-1");
    std::string value;
    // The header line is skipped even though it contains a dash.
    EXPECT_FALSE(config.value("head", value));
    ASSERT_TRUE(config.value("td", value));
    EXPECT_EQ(value, "S1010");
    ASSERT_TRUE(config.value("ZONA1", value));
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(config.value("ph1", value));
    EXPECT_EQ(value, "+7-000");
    EXPECT_FALSE(config.value("last", value));  // no line end
    EXPECT_EQ(config.module_version(), "3.1");
    EXPECT_EQ(config.entries().size(), 3u);
}

TEST(DeviceConfig, SetReplacesInPlaceAndAppendsNewKeys) {
    DeviceConfig config = DeviceConfig::from_template("h\r\na-1\r\nb-2\r\n");
    // Key matching ignores case, so "A" replaces the value of "a" in place; the unknown key "c" is
    // added at the end.
    config.set("A", "9");
    config.set("c", "3");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"a", "9"}, {"b", "2"}, {"c", "3"}};
    EXPECT_EQ(config.entries(), expected);
}

struct FoldCase {
    std::string name;
    std::string body;  // template lines after the header
    std::vector<std::string> lines;
};

class ReadLines : public ::testing::TestWithParam<FoldCase> {};

// Runs of three or more consecutive numbers sharing one value fold to "prefix first:last-value"; a
// run of two, a gap, a leading zero or a digit inside the prefix each stop folding.
TEST_P(ReadLines, FoldsRunsOfNumberedKeysWithOneValue) {
    const DeviceConfig config = DeviceConfig::from_template("h\r\n" + GetParam().body);
    EXPECT_EQ(config.read_lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLines,
    ::testing::Values(
        FoldCase{"RunOfThree", "z1-0\nz2-0\nz3-0\nx-1\n", {"z1:3-0", "x-1"}},
        FoldCase{"RunOfTwoStaysApart", "z1-0\nz2-0\n", {"z1-0", "z2-0"}},
        FoldCase{
            "ValueChangeSplitsRuns", "z1-0\nz2-0\nz3-0\nz4-1\nz5-1\nz6-1\n", {"z1:3-0", "z4:6-1"}},
        FoldCase{"GapBreaksRun", "z1-0\nz2-0\nz4-0\n", {"z1-0", "z2-0", "z4-0"}},
        FoldCase{"LeadingZeroNotFolded", "z01-0\nz02-0\nz03-0\n", {"z01-0", "z02-0", "z03-0"}},
        FoldCase{
            "DigitInPrefixNotFolded", "a1b1-0\na1b2-0\na1b3-0\n", {"a1b1-0", "a1b2-0", "a1b3-0"}},
        FoldCase{"EmptyValues", "p1-\np2-\np3-\n", {"p1:3-"}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DeviceConfig, ParseLineTakesValueAfterFirstDash) {
    std::string key;
    std::string value;
    // The line is split at the first dash only, the trailing CR is dropped and the key is
    // lower-cased; an empty key or a missing dash gives false.
    ASSERT_TRUE(DeviceConfig::parse_line("X-1-2\r", key, value));
    EXPECT_EQ(key, "x");
    EXPECT_EQ(value, "1-2");
    EXPECT_FALSE(DeviceConfig::parse_line("-1", key, value));
    EXPECT_FALSE(DeviceConfig::parse_line("ec", key, value));
}

TEST(SplitLines, EndsLinesAtLineFeedAndDropsTheCarriageReturn) {
    const std::vector<std::string> expected{"a-1", "b-2\r3", "c"};
    // Only LF ends a line, a CR just before it is dropped and a lone CR is kept; unlike
    // from_template, the unterminated last text is still returned.
    EXPECT_EQ(split_lines("a-1\r\nb-2\r3\nc"), expected);
}

}  // namespace
}  // namespace korvan::devsim
