/*
 * Checks the debug journals and the helpers that feed them. render_bytes turns device bytes into
 * readable text and time_stamp builds the 14-character prefix. Journals (debug_msg, pk7_msg,
 * json_msg) keep stamped records only while enabled and hand them over through take_all. Per-kind
 * switches filter what is kept, and mask_passwords hides "pass=" values. The global pk7_journal,
 * pk7_error_journal and console_shown decide what post_bytes and pk7_error keep. Because
 * PostingRule cases share those globals, its TearDown must reset them after each case.
 */
#include "ui/journal.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "core/flags.h"

namespace korvan {
namespace {

// One table row: the input bytes, the max_shown limit and the expected text. operator<< only names
// the row by size and limit in gtest failure output, so raw bytes never reach the log.
struct RenderCase {
    std::vector<std::uint8_t> bytes;
    std::size_t max_shown;
    std::string expected;
    friend std::ostream& operator<<(std::ostream& out, const RenderCase& c) {
        return out << c.bytes.size() << " bytes, max " << c.max_shown;
    }
};

class RenderBytes : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderBytes, RendersDeviceBytesReadably) {
    const RenderCase& c = GetParam();
    // A max_shown of 0 means no limit, as the first rows show full output. With a limit of 2, the
    // five bytes "ABCDE" become "AB...".
    EXPECT_EQ(render_bytes(c.bytes.data(), c.bytes.size(), c.max_shown), c.expected);
}

// 0x7E and 0x7F render as <START> and <END>. CR, LF, 0x80–0xBF, control bytes and zero render as
// lowercase two-digit hex in angle brackets. 0xC0–0xFF, space and '}' pass through unchanged.
// Exactly max_shown bytes get no ellipsis, and no bytes give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderBytes,
    ::testing::Values(
        RenderCase{{0x7E, '0', '0', '0', '7', 'F', 'E', 'C', 0x7F}, 0, "<START>0007FEC<END>"},
        RenderCase{{'\r', '\n'}, 0, "<0d><0a>"},
        RenderCase{{0x80, 0xBF, 0x1F, 0x00}, 0, "<80><bf><1f><00>"},
        RenderCase{{0xC0, 0xFF, 0x20, 0x7D}, 0, "\xC0\xFF }"},
        RenderCase{{'A', 'B', 'C', 'D', 'E'}, 2, "AB..."}, RenderCase{{'A', 'B'}, 2, "AB"},
        RenderCase{{'A', 'B'}, 5, "AB"}, RenderCase{{}, 0, ""}));

TEST(TimeStamp, TwoDigitFieldsMillisecondsAndTwoSpaces) {
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, then two
    // spaces follow. {9, 5, 3, 7} gives "09:05:03.007  ", which is the 14 characters content_of
    // skips.
    EXPECT_EQ(time_stamp({9, 5, 3, 7}), "09:05:03.007  ");
    EXPECT_EQ(time_stamp({23, 59, 59, 999}), "23:59:59.999  ");
}

// Strips the 14-character stamp from a record.
std::string content_of(const DebugRecord& record) {
    // substr throws std::out_of_range on text shorter than 14 characters. The records passed here
    // come from journals and carry the stamp.
    return record.text.substr(14);
}

// A freshly constructed debug_msg is disabled, so add_text is dropped. take_all on it leaves the
// caller's vector as it was instead of clearing it.
TEST(Journal, DisabledJournalDropsRecordsAndTakeAllLeavesCallerUntouched) {
    debug_msg journal;
    journal.add_text(kind_pk7_error, "lost", TextEncoding::cp1251);
    std::vector<DebugRecord> out = {{1, "kept"}};
    journal.take_all(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "kept");
}

TEST(Journal, EnablingEmptiesAndTakeAllMovesEverythingInOrder) {
    debug_msg journal;
    journal.set_enabled(true);
    journal.add_text(kind_json_error, "first", TextEncoding::utf8);
    const std::uint8_t bytes[] = {0x7E, 'A', 0x7F};
    journal.add(kind_pk7_out_raw, bytes, sizeof bytes);
    // The pre-filled "stale" entry checks that take_all replaces the caller's contents rather than
    // appending.
    std::vector<DebugRecord> out = {{1, "stale"}};
    journal.take_all(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, kind_json_error);
    EXPECT_EQ(content_of(out[0]), "first");
    EXPECT_EQ(content_of(out[1]), "<START>A<END>");
    // Each record says how its text is encoded; a byte record keeps its bytes.
    EXPECT_EQ(out[0].encoding, TextEncoding::utf8);
    EXPECT_TRUE(out[0].bytes.empty());
    // A record made by add from raw bytes is marked cp1251 and keeps the bytes. Its text holds
    // their rendering, as from render_bytes.
    EXPECT_EQ(out[1].encoding, TextEncoding::cp1251);
    EXPECT_EQ(out[1].bytes,
              "\x7E"
              "A\x7F");
    // An enabled journal with nothing pending clears out, unlike the disabled journal in the test
    // above.
    journal.take_all(out);
    EXPECT_TRUE(out.empty());

    journal.add_text(kind_json_error, "old", TextEncoding::utf8);
    // Switching off and on again discards the pending "old" record, so enabling starts from an
    // empty journal.
    journal.set_enabled(false);
    journal.set_enabled(true);
    journal.take_all(out);
    EXPECT_TRUE(out.empty());
}

// Each "pass=" value is replaced by *** up to the next '&', space or CR. An empty value is left
// empty, and text without "pass=" is returned unchanged.
TEST(Journal, PasswordsInTextRecordsAreMasked) {
    EXPECT_EQ(mask_passwords("GET /tuning/device?id=-1&cmd=12&pass=s3cret&continue HTTP/1.1"),
              "GET /tuning/device?id=-1&cmd=12&pass=***&continue HTTP/1.1");
    EXPECT_EQ(mask_passwords("cmd=23&pass=123456\r\nHost: x"), "cmd=23&pass=***\r\nHost: x");
    EXPECT_EQ(mask_passwords("pass=a pass=b"), "pass=*** pass=***");
    EXPECT_EQ(mask_passwords("pass=&continue"), "pass=&continue");
    EXPECT_EQ(mask_passwords("no secrets"), "no secrets");

    debug_msg journal;
    journal.set_enabled(true);
    // add_text masks passwords before storing, so the taken record already holds the masked text.
    journal.add_text(kind_json_in, "GET /x?pass=abc HTTP/1.1", TextEncoding::utf8);
    std::vector<DebugRecord> out;
    journal.take_all(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(content_of(out[0]), "GET /x?pass=*** HTTP/1.1");
}

// A kind with a switch is dropped until its switch is set. set_kind_enabled takes the switch index
// kind - 1. The first add is lost, the second is kept, and kind_pk7_error, which has no switch, is
// kept, giving two records.
TEST(Journal, Pk7SwitchesFilterKindsOneToTenOnly) {
    pk7_msg journal;
    journal.set_enabled(true);
    const std::uint8_t byte = 'x';
    journal.add(kind_pk7_in_raw, &byte, 1);
    journal.set_kind_enabled(true, kind_pk7_in_raw - 1);
    journal.add(kind_pk7_in_raw, &byte, 1);
    journal.add(kind_pk7_error, &byte, 1);  // no switch: always kept
    std::vector<DebugRecord> out;
    journal.take_all(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, kind_pk7_in_raw);
    EXPECT_EQ(out[1].kind, kind_pk7_error);
}

// Answers start switched off. Switch index 1 turns on kind_json_in while kind_json_out stays off.
TEST(Journal, JsonSwitchesFilterAnswersAndRequests) {
    json_msg journal;
    journal.set_enabled(true);
    EXPECT_FALSE(journal.kind_enabled(kind_json_out));
    journal.set_kind_enabled(true, 1);
    EXPECT_FALSE(journal.kind_enabled(kind_json_out));
    EXPECT_TRUE(journal.kind_enabled(kind_json_in));
}

struct PostingCase {
    bool window_shown;
    bool switch_on;
    bool posted;
    friend std::ostream& operator<<(std::ostream& out, const PostingCase& c) {
        return out << "shown " << c.window_shown << " switch " << c.switch_on;
    }
};

// The suite drives the global journals and console_shown, so TearDown puts them back to disabled
// and hidden. Without this, a later case or test would see records or switches left from an
// earlier one.
class PostingRule : public ::testing::TestWithParam<PostingCase> {
  protected:
    void TearDown() override {
        console_shown = false;
        pk7_journal.set_enabled(false);
        pk7_journal.set_kind_enabled(false, 1);
        pk7_error_journal.set_enabled(false);
    }
};

TEST_P(PostingRule, ExchangeRecordsNeedWindowAndSwitchErrorsDoNot) {
    const PostingCase& c = GetParam();
    pk7_journal.set_enabled(true);
    pk7_error_journal.set_enabled(true);
    // The switch index is kind - 1, as with pk7_msg above.
    pk7_journal.set_kind_enabled(c.switch_on, kind_pk7_out_command - 1);
    console_shown = c.window_shown;

    const std::uint8_t frame[] = {0x7E, 'F', 0x7F};
    // post_bytes keeps the exchange record only when both the window is shown and the kind's
    // switch is on. pk7_error lands in pk7_error_journal whatever those two are.
    post_bytes(pk7_journal, kind_pk7_out_command, frame, sizeof frame);
    pk7_error("dev busy error");

    std::vector<DebugRecord> out;
    pk7_journal.take_all(out);
    EXPECT_EQ(out.size(), c.posted ? 1u : 0u);
    pk7_error_journal.take_all(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, kind_pk7_error);
    EXPECT_EQ(content_of(out[0]), "dev busy error");
}

// Only the last row, with the window shown and the switch on, expects the exchange record to be
// posted.
INSTANTIATE_TEST_SUITE_P(Table, PostingRule,
                         ::testing::Values(PostingCase{false, false, false},
                                           PostingCase{false, true, false},
                                           PostingCase{true, false, false},
                                           PostingCase{true, true, true}));

}  // namespace
}  // namespace korvan
