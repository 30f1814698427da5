// The rows of a record list: newest first, bounded by count and by text size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/record_rows.h"

namespace korvan {
namespace {

// Builds one record per text, all of one kind. The default kind 2 shows as image_out_command in
// the test below.
std::vector<DebugRecord> batch(std::initializer_list<std::string> texts, std::int32_t kind = 2) {
    std::vector<DebugRecord> records;
    for (const std::string& text : texts) {
        records.push_back(DebugRecord{kind, text});
    }
    return records;
}

std::vector<std::string> texts(const RecordRows& rows) {
    std::vector<std::string> out;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        out.push_back(rows.record(row).text);
    }
    return out;
}

// add_newest returns how many records it added. Later records, within a batch and across batches,
// stand in front: "a","b" then "c" reads c, b, a. text_bytes sums the text sizes, here 3.
TEST(RecordRows, NewestStandsFirstAcrossBatches) {
    RecordRows rows(RecordList::pk7);
    auto first = batch({"a", "b"});
    EXPECT_EQ(rows.add_newest(first), 2u);
    auto second = batch({"c"}, kind_pk7_in_telemetry);
    EXPECT_EQ(rows.add_newest(second), 1u);
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(rows.image(0), image_in_telemetry);
    EXPECT_EQ(rows.image(1), image_out_command);
    EXPECT_EQ(rows.text_bytes(), 3u);
}

// One bound case: its name, the row and byte limits, two batches added in turn, and the rows
// expected afterwards, newest first.
struct BoundCase {
    const char* name;
    std::size_t max_rows;
    std::size_t max_bytes;
    std::vector<std::string> first, second, kept;
};

class RecordRowsBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RecordRowsBounds, DropTheOldest) {
    const BoundCase& c = GetParam();
    RecordRows rows(RecordList::json);
    rows.set_bounds(c.max_rows, c.max_bytes);
    std::vector<DebugRecord> first, second;
    for (const std::string& text : c.first)
        first.push_back({kind_json_in, text});
    for (const std::string& text : c.second)
        second.push_back({kind_json_in, text});
    // After each batch, the oldest rows are dropped until both limits hold. text_bytes must then
    // equal the summed size of what is kept.
    rows.add_newest(first);
    rows.add_newest(second);
    EXPECT_EQ(texts(rows), c.kept);
    std::size_t bytes = 0;
    for (const std::string& text : c.kept)
        bytes += text.size();
    EXPECT_EQ(rows.text_bytes(), bytes);
}

// In ByBytes, "aa","bb","cc" come to 6 bytes, over the limit of 5, so "aa" goes and 4 bytes
// remain. In OneHugeRecordStays, the 9-byte "long text" exceeds the limit of 3 yet stays, while
// "a" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRowsBounds,
    ::testing::Values(BoundCase{"ByCount", 3, 1000, {"1", "2"}, {"3", "4"}, {"4", "3", "2"}},
                      BoundCase{
                          "BatchLargerThanTheBound", 2, 1000, {"1"}, {"2", "3", "4"}, {"4", "3"}},
                      BoundCase{"ByBytes", 100, 5, {"aa", "bb"}, {"cc"}, {"cc", "bb"}},
                      // One record is always kept, however long: the newest.
                      BoundCase{"OneHugeRecordStays", 100, 3, {"a"}, {"long text"}, {"long text"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The pk7_errors list shows error records with image_error. clear resets both the rows and the
// byte count.
TEST(RecordRows, ClearEmptiesRowsAndCount) {
    RecordRows rows(RecordList::pk7_errors);
    auto records = batch({"x", "yy"}, kind_pk7_error);
    rows.add_newest(records);
    EXPECT_EQ(rows.image(0), image_error);
    rows.clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.text_bytes(), 0u);
}

}  // namespace
}  // namespace korvan
