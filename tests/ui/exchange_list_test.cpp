// A record list without the toolkit: order, bounds and the dropped count, the
// filter, the pause and the line that sums it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/exchange_list.h"
#include "ui/record_text.h"

namespace korvan {
namespace {

// The text carries the 14-character stamp that split_stamp strips when rows reads it back.
DebugRecord record(const std::string& content, std::int32_t kind = kind_json_in) {
    return {kind, "10:00:00.000  " + content, TextEncoding::utf8, {}};
}

std::vector<DebugRecord> batch(std::initializer_list<const char*> contents) {
    std::vector<DebugRecord> out;
    for (const char* content : contents) {
        out.push_back(record(content));
    }
    return out;
}

// Shown rows top to bottom, contents only.
std::vector<std::string> rows(const ExchangeList& list) {
    std::vector<std::string> out;
    for (std::size_t row = 0; row < list.shown_count(); ++row) {
        out.emplace_back(split_stamp(list.shown(row).text).content);
    }
    return out;
}

// The two-step add as a view does it; returns {rows added, rows trimmed}.
std::pair<std::size_t, std::size_t> add(ExchangeList& list, std::vector<DebugRecord> records) {
    // rows_added_by is asked before append and rows_to_trim before trim, so both counts describe
    // this change.
    const std::size_t added = list.rows_added_by(records);
    list.append(records);
    const std::size_t trimmed = list.rows_to_trim();
    list.trim();
    return {added, trimmed};
}

using Rows = std::vector<std::string>;

// Row 0 is the newest, so rows read c, b, a, while shown_oldest_first gives the reverse, with full
// stamped text.
TEST(ExchangeList, NewestFirstAndSavedOldestFirst) {
    ExchangeList list(RecordList::json);
    EXPECT_EQ(add(list, batch({"a", "b"})), std::make_pair(std::size_t{2}, std::size_t{0}));
    add(list, batch({"c"}));
    EXPECT_EQ(rows(list), (Rows{"c", "b", "a"}));
    const auto oldest_first = list.shown_oldest_first();
    ASSERT_EQ(oldest_first.size(), 3u);
    EXPECT_EQ(oldest_first.front()->text, "10:00:00.000  a");
    EXPECT_EQ(list_status_text(list), "Записей: 3");
}

// With a bound of 3 records, adding c, d and e to a and b gives 5, so the 2 oldest are trimmed and
// counted as dropped. With a 40-byte bound, "first" and "second" fit, but a 100-byte record is
// kept alone and drops both. clear also resets the dropped count.
TEST(ExchangeList, BoundsDropTheOldestAndCountThem) {
    ExchangeList list(RecordList::json, {3, 1 << 20});
    add(list, batch({"a", "b"}));
    EXPECT_EQ(add(list, batch({"c", "d", "e"})), std::make_pair(std::size_t{3}, std::size_t{2}));
    EXPECT_EQ(rows(list), (Rows{"e", "d", "c"}));
    EXPECT_EQ(list.dropped_count(), 2u);
    EXPECT_EQ(list_status_text(list),
              "Записей: 3  ·  Старые записи удалены: 2 (хранится не больше 3 записей и 1 МБ)");

    // The byte bound: never below one record, however large.
    ExchangeList small(RecordList::json, {100, 40});
    add(small, batch({"first", "second"}));
    EXPECT_EQ(rows(small), (Rows{"second", "first"}));
    add(small, {record(std::string(100, 'x'))});
    EXPECT_EQ(small.shown_count(), 1u);
    EXPECT_EQ(small.dropped_count(), 2u);

    list.clear();
    EXPECT_EQ(list.shown_count(), 0u);
    EXPECT_EQ(list.dropped_count(), 0u);
}

// "сеть" matches "Сеть" and "СЕТЬ", so matching ignores Cyrillic case. With a bound of 4, adding
// two records to three gives 5. One oldest is trimmed: "power=Сеть", which matches, so both counts
// are 1 in shown rows. "<--" appears in no content yet matches all four, so the filter sees more
// than the content text.
TEST(ExchangeList, FilterShowsOnlyMatchingRecordsAsTheyArriveAndAsTheyGo) {
    ExchangeList list(RecordList::json, {4, 1 << 20});
    add(list, batch({"power=Сеть", "power=АКБ", "x"}));
    list.set_filter("сеть");
    EXPECT_EQ(rows(list), (Rows{"power=Сеть"}));
    EXPECT_EQ(list_status_text(list), "Показано 1 из 3 (фильтр)");
    // Two more, one matching; the bound drops the matching oldest record.
    EXPECT_EQ(add(list, batch({"СЕТЬ есть", "y"})), std::make_pair(std::size_t{1}, std::size_t{1}));
    EXPECT_EQ(rows(list), (Rows{"СЕТЬ есть"}));
    list.set_filter("");
    EXPECT_EQ(rows(list), (Rows{"y", "СЕТЬ есть", "x", "power=АКБ"}));
    list.set_filter("<--");  // every request is received
    EXPECT_EQ(list.shown_count(), 4u);
    list.set_filter("нет такого");
    EXPECT_EQ(list.shown_count(), 0u);
}

TEST(ExchangeList, PauseHoldsNewRecordsAndCountsThemUntilResumed) {
    ExchangeList list(RecordList::json, {3, 1 << 20});
    add(list, batch({"a"}));
    list.pause();
    // While paused, adding shows nothing, so both counts are 0 and the records are held.
    EXPECT_EQ(add(list, batch({"b", "c"})), std::make_pair(std::size_t{0}, std::size_t{0}));
    EXPECT_EQ(rows(list), (Rows{"a"}));
    EXPECT_EQ(list.held_count(), 2u);
    EXPECT_EQ(list_status_text(list), "Записей: 1  ·  Пауза: пришло 2 новых");
    // Held records obey the bounds too.
    add(list, batch({"d", "e"}));
    EXPECT_EQ(list.held_count(), 3u);
    EXPECT_EQ(list.dropped_count(), 1u);

    // resume returns the held c, d, e. Adding them to the shown a exceeds the bound of 3, so a is
    // trimmed, bringing the dropped total to 2.
    EXPECT_EQ(add(list, list.resume()), std::make_pair(std::size_t{3}, std::size_t{1}));
    EXPECT_FALSE(list.paused());
    EXPECT_EQ(rows(list), (Rows{"e", "d", "c"}));
    EXPECT_EQ(list.dropped_count(), 2u);
}

}  // namespace
}  // namespace korvan
