/*
 * Checks searching a record list. list_search_press decides whether the search dialog opens.
 * list_search_entered collects records that contain the text, in list order, and remembers the
 * text and case flag in SearchMemory. RecordViewer::results then walks the matches occurrence by
 * occurrence. The list is read either from a vector or through a row count plus a row callback, so
 * a window's own storage order does not affect the result.
 */
#include "ui/list_search.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "ui/record_viewer.h"

namespace korvan {
namespace {

// Converts the Cyrillic literals to Windows-1251, so search text and record text compare byte for
// byte in the same single-byte encoding.
std::string w(std::string_view utf8) {
    return platform::utf8_to_cp1251(utf8);
}

// Newest first, as the list shows them.
const std::vector<DebugRecord> kList = {
    {kind_pk7_in_telemetry, "10:00:02.000  <START>+tmt12-25<0d><0a>+tmt13-12<0d><0a><END>"},
    {kind_pk7_out_command, "10:00:01.000  <START>0007FSF<END>"},
    {kind_pk7_in_telemetry, "10:00:00.000  <START>+tmt12-24<0d><0a><END>"},
};

// The argument is the row count. No rows means no dialog; any rows open it with the case box
// shown.
TEST(ListSearch, AnEmptyListDoesNothing) {
    EXPECT_FALSE(list_search_press(0).open);
    const DialogRequest ask = list_search_press(3);
    EXPECT_TRUE(ask.open);
    EXPECT_TRUE(ask.case_box);
}

TEST(ListSearch, CollectsMatchingRecordsInListOrder) {
    SearchMemory memory;
    // The match is case-sensitive here: "+tmt12" hits rows 0 and 2 but not the command in row 1.
    // Each match carries its record's kind and text.
    const ListSearchResult found = list_search_entered(memory, "+tmt12", false, kList);
    EXPECT_EQ(found.message, SearchMessage::none);
    ASSERT_EQ(found.matches.size(), 2u);
    EXPECT_EQ(found.matches[0].text, kList[0].text);
    EXPECT_EQ(found.matches[1].text, kList[2].text);
    EXPECT_EQ(found.matches[1].kind, kind_pk7_in_telemetry);
    EXPECT_EQ(memory.last_search, "+tmt12");

    // Uppercase text without ignore_case finds nothing and reports not_found. With ignore_case it
    // finds both rows, and memory keeps the flag.
    EXPECT_EQ(list_search_entered(memory, "+TMT12", false, kList).message,
              SearchMessage::not_found);
    EXPECT_EQ(list_search_entered(memory, "+TMT12", true, kList).matches.size(), 2u);
    EXPECT_TRUE(memory.ignore_case);

    // Empty search text gives no matches and no message, and the last remembered search stays
    // "+TMT12".
    const ListSearchResult none = list_search_entered(memory, "", true, kList);
    EXPECT_TRUE(none.matches.empty());
    EXPECT_EQ(none.message, SearchMessage::none);
    EXPECT_EQ(memory.last_search, "+TMT12");
}

TEST(ListSearch, ReadsRowsThroughTheWindowsOwnStorage) {
    // A list kept oldest first (appended at the back) and shown newest first.
    const std::deque<DebugRecord> stored(kList.rbegin(), kList.rend());
    SearchMemory memory;
    // The row count is stored.size() + 1. Row 0 is an extra newest record, and row r reads
    // stored[size - r]: row 1 gives stored[2], the newest kList entry. Only the extra record holds
    // the word in any case, hence a single match.
    const ListSearchResult found = list_search_entered(
        memory, w("тревога"), true, stored.size() + 1, [&](std::size_t row) -> const DebugRecord& {
            static const DebugRecord extra{kind_pk7_error, w("10:00:03.000  ТРЕВОГА")};
            return row == 0 ? extra : stored[stored.size() - row];
        });
    ASSERT_EQ(found.matches.size(), 1u);
    EXPECT_EQ(found.matches[0].kind, kind_pk7_error);
}

// The Part's walk: the newer record first with its first occurrence, then its
// further occurrences, then the older record, then "Поиск завершен".
TEST(ListSearch, ViewerWalksOccurrencesThenOlderRecordsThenFinishes) {
    const std::vector<DebugRecord> list = {
        {kind_pk7_out_command, "10:00:01.000  <START>0010FCF-11<END>"},
        {kind_pk7_out_command, "10:00:00.000  <START>0007FSF<END>"},
    };
    SearchMemory memory;
    // "F" occurs in both commands, so each becomes a match and the viewer must walk both.
    const ListSearchResult found = list_search_entered(memory, "F", false, list);
    ASSERT_EQ(found.matches.size(), 2u);

    RecordViewer viewer = RecordViewer::results(found.matches, memory);
    EXPECT_TRUE(viewer.results_mode());
    EXPECT_EQ(viewer.record_index(), 0u);
    // Command records open with the line-break box unticked, so the offsets below count the
    // escapes literally.
    EXPECT_FALSE(viewer.line_breaks());  // commands keep their escapes

    struct Expected {
        std::size_t record;
        std::size_t begin;
        bool moved;
    };
    // "10:00:01.000  <START>0010FCF-11<END>": F at 25 and 27.
    // "10:00:00.000  <START>0007FSF<END>": F at 25 and 27.
    const Expected walk[] = {{0, 25, false}, {0, 27, false}, {1, 25, true}, {1, 27, false}};
    // The first step comes from open() and the rest from press(). show_record is set only when the
    // walk moves to the next record. Each selection spans the single character "F".
    for (std::size_t i = 0; i < std::size(walk); ++i) {
        const ViewerStep step = i == 0 ? viewer.open() : viewer.press();
        EXPECT_TRUE(step.select) << i;
        EXPECT_EQ(step.show_record, walk[i].moved) << i;
        EXPECT_EQ(viewer.record_index(), walk[i].record) << i;
        EXPECT_EQ(step.begin, walk[i].begin) << i;
        EXPECT_EQ(step.end, walk[i].begin + 1) << i;
    }
    // Past the last occurrence, each further press reports finished without a selection and stays
    // on the last record.
    for (int again = 0; again < 2; ++again) {
        const ViewerStep done = viewer.press();
        EXPECT_EQ(done.message, SearchMessage::finished);
        EXPECT_FALSE(done.select);
        EXPECT_EQ(viewer.record_index(), 1u);
    }
}

TEST(ListSearch, ViewerIgnoresCaseAsTheListSearchDid) {
    const std::vector<DebugRecord> list = {
        {kind_pk7_error, w("10:00:00.000  Ошибка подключения к порту")},
    };
    SearchMemory memory;
    const ListSearchResult found = list_search_entered(memory, w("ОШИБКА"), true, list);
    ASSERT_EQ(found.matches.size(), 1u);
    RecordViewer viewer = RecordViewer::results(found.matches, memory);
    const ViewerStep first = viewer.open();
    EXPECT_TRUE(first.select);
    // The ignore_case flag reaches the viewer through memory. The match starts at 14, right after
    // the 14-character stamp.
    EXPECT_EQ(first.begin, 14u);
    EXPECT_EQ(viewer.press().message, SearchMessage::finished);
}

}  // namespace
}  // namespace korvan
