#include "ui/tree_search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"

namespace korvan {
namespace {

using Hit = std::pair<std::size_t, std::size_t>;  // top, child (kNoChild: the top item)
constexpr std::size_t kTop = TreeStep::kNoChild;

std::vector<TreeItem> tree_of(const DeviceState& state) {
    return build_data_tree(copy_tree_snapshot(state));
}

// Every match of a search, then the step that ended it.
std::vector<Hit> walk(TreeSearch& search, SearchMemory& memory, const std::vector<TreeItem>& items,
                      std::string_view text, TreeStep& last) {
    std::vector<Hit> hits;
    EXPECT_TRUE(search.press(items).dialog.open);
    TreeStep step = search.entered(memory, items, text);
    while (step.select && hits.size() < 1000) {
        hits.emplace_back(step.top, step.child);
        step = search.press(items);
    }
    last = step;
    return hits;
}

TEST(TreeSearch, NeverMatchesAThirdLevelLineAndEndsWithFinished) {
    DeviceState state;
    // Third-level labels holding "t0": the type under +t00, a key under +t06.
    state.tmt.t00.type = "T0X";
    state.tmt.t06 = {{"t0", "t0"}};
    // A second-level label holding it under +cfg, with its third-level children.
    set_entry(state.config, "t0", "t0");
    const std::vector<TreeItem> items = tree_of(state);

    SearchMemory memory;
    TreeSearch search;
    TreeStep last;
    const std::vector<Hit> hits = walk(search, memory, items, "t0", last);
    // +cfg's "+t000"; then +tmt's +t00, t01=, +t02, t03=, t04=, +t05, +t06,
    // t07, t08, +t09. Never "type=T0X", "t0" beneath +t06 or beneath +t000.
    EXPECT_EQ(hits, (std::vector<Hit>{{0, 0},
                                      {3, 0},
                                      {3, 1},
                                      {3, 2},
                                      {3, 3},
                                      {3, 4},
                                      {3, 5},
                                      {3, 6},
                                      {3, 7},
                                      {3, 8},
                                      {3, 9}}));
    EXPECT_EQ(last.message, SearchMessage::finished);
    EXPECT_FALSE(search.active());
    // The next press starts a new search.
    const TreeStep again = search.press(items);
    EXPECT_TRUE(again.dialog.open);
    EXPECT_FALSE(again.dialog.case_box);
}

TEST(TreeSearch, AlwaysIgnoresCaseIncludingCyrillic) {
    DeviceState state;
    state.logs = {platform::utf8_to_cp1251("Ошибка связи")};
    const std::vector<TreeItem> items = tree_of(state);
    SearchMemory memory;
    TreeSearch search;
    TreeStep last;
    EXPECT_EQ(walk(search, memory, items, platform::utf8_to_cp1251("ОШИБКА"), last),
              (std::vector<Hit>{{6, 0}}));
    EXPECT_EQ(walk(search, memory, items, "+LOGS", last), (std::vector<Hit>{{6, kTop}}));
    EXPECT_EQ(memory.last_search_upper, "+LOGS");
}

TEST(TreeSearch, AMatchedTopItemIsFollowedByItsFirstChild) {
    const std::vector<TreeItem> items = tree_of(DeviceState{});
    SearchMemory memory;
    TreeSearch search;
    TreeStep last;
    // "+tmt" itself, then its children in order; +sd's "  t=" too.
    const std::vector<Hit> hits = walk(search, memory, items, "+t", last);
    ASSERT_GE(hits.size(), 3u);
    EXPECT_EQ(hits[0], Hit(3, kTop));
    EXPECT_EQ(hits[1], Hit(3, 0));
    EXPECT_EQ(hits[2], Hit(3, 2));
    EXPECT_EQ(hits.back(), Hit(4, 25));  // "+temp_server"
    EXPECT_EQ(items[4].children[25].text, "+temp_server");
}

TEST(TreeSearch, NothingFoundIsNotFoundAndAnEmptyTreeDoesNothing) {
    const std::vector<TreeItem> items = tree_of(DeviceState{});
    SearchMemory memory;
    TreeSearch search;
    ASSERT_TRUE(search.press(items).dialog.open);
    const TreeStep none = search.entered(memory, items, "no such label");
    EXPECT_EQ(none.message, SearchMessage::not_found);
    EXPECT_FALSE(none.select);

    const std::vector<TreeItem> empty;
    const TreeStep nothing = search.press(empty);
    EXPECT_FALSE(nothing.dialog.open);
    EXPECT_EQ(nothing.message, SearchMessage::none);

    // Cancelled or empty text: no search under way.
    EXPECT_FALSE(search.entered(memory, items, "").select);
    EXPECT_FALSE(search.active());
}

TEST(TreeSearch, ResetOnTabChangeOrRebuildAsksAgain) {
    std::vector<TreeItem> items = tree_of(DeviceState{});
    SearchMemory memory;
    TreeSearch search;
    ASSERT_TRUE(search.press(items).dialog.open);
    ASSERT_TRUE(search.entered(memory, items, "cfg").select);
    EXPECT_TRUE(search.active());
    search.reset();
    EXPECT_TRUE(search.press(items).dialog.open);

    // A cursor left behind a tree that shrank ends the walk instead of reading
    // past the items.
    ASSERT_TRUE(search.entered(memory, items, "logs").select);
    items.resize(2);
    EXPECT_EQ(search.press(items).message, SearchMessage::finished);
}

}  // namespace
}  // namespace korvan
