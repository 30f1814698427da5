/*
 * Tests build_data_tree over snapshots of a DeviceState: the full layout of the empty tree,
 * ordering and quoting of configuration entries, event numbering, map and list fields, a built
 * tree's independence from later changes, snapshot consistency under data_lock, and item counts.
 * render flattens a tree into one text line per item, prefixed by one '|' for each level of depth,
 * so each expected string shows the whole structure. Labels beginning with "+" are items with
 * children and labels beginning with two spaces have none, as the empty-state tree shows. Strings
 * held as UTF-8 in the device state appear as cp1251 in the labels, so expected text containing
 * Cyrillic goes through w.
 */
#include "ui/data_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "config/config_model.h"
#include "core/flags.h"
#include "platform/codepage.h"

namespace korvan {
namespace {

// One line per item, each level indented by "|", labels byte for byte.
void render(const std::vector<TreeItem>& items, int depth, std::string& out) {
    // Each item is written after depth '|' characters and its children follow one level deeper,
    // e.g. "+tmt" at depth 0, then "|+t00", then "||n=".
    for (const TreeItem& item : items) {
        out.append(static_cast<std::size_t>(depth), '|').append(item.text).append("\n");
        render(item.children, depth + 1, out);
    }
}

std::string render(const std::vector<TreeItem>& items) {
    std::string out;
    render(items, 0, out);
    return out;
}

// Uses copy_tree_snapshot; the tests on independence and threads use take_tree_snapshot instead.
std::string tree_of(const DeviceState& state) {
    return render(build_data_tree(copy_tree_snapshot(state)));
}

std::vector<std::string> labels(const std::vector<TreeItem>& items) {
    std::vector<std::string> out;
    for (const TreeItem& item : items) {
        out.push_back(item.text);
    }
    return out;
}

// Looks for an exact match among top-level labels only. When none matches, it records a failure
// and returns an empty static item, so the test goes on and compares against empty text instead of
// crashing.
const TreeItem& top_item(const std::vector<TreeItem>& items, std::string_view label) {
    for (const TreeItem& item : items) {
        if (item.text == label) {
            return item;
        }
    }
    ADD_FAILURE() << "no top-level item " << label;
    static const TreeItem none;
    return none;
}

// Converts a UTF-8 literal to the cp1251 bytes that the tree labels hold.
std::string w(std::string_view utf8) {
    return platform::utf8_to_cp1251(utf8);
}

// status=0 is the only non-empty value in a default state; the 73 lines here are the count checked
// in CountsItemsAtEveryDepth.
TEST(DataTree, EmptyStateListsEveryFixedFieldWithEmptyValues) {
    DeviceState state;
    EXPECT_EQ(tree_of(state),
              "  cfg\n"
              "  update_cfg\n"
              "  waiting_to_write_cfg\n"
              "+tmt\n"
              "|+t00\n"
              "||n=\n"
              "||type=\n"
              "|  t01=\n"
              "|+t02\n"
              "||id1=\n"
              "||id2=\n"
              "|  t03=\n"
              "|  t04=\n"
              "|+t05\n"
              "||n=\n"
              "||v=\n"
              "||ex=\n"
              "|  t06\n"
              "|  t07\n"
              "|  t08\n"
              "|+t09\n"
              "||p=\n"
              "||a=\n"
              "|  t10\n"
              "|  t11\n"
              "|  t12=\n"
              "|  t13=\n"
              "|  t14=\n"
              "|  t15=\n"
              "|  t16=\n"
              "|+t17\n"
              "||ip=\n"
              "||p=\n"
              "+sd\n"
              "|  devtype=\n"
              "|  status=0\n"
              "|+statusready\n"
              "||rcfg=\n"
              "||rmsg=\n"
              "||rlog=\n"
              "||rupd=\n"
              "|+progress\n"
              "||cfg=\n"
              "||msg=\n"
              "||log=\n"
              "||logmax=\n"
              "||upd=\n"
              "|  update=\n"
              "|  ports=\n"
              "|  sim=\n"
              "|  gsm=\n"
              "|  server=\n"
              "|  power_mode=\n"
              "|  power_value=\n"
              "|  power_ext=\n"
              "|  tamper=\n"
              "|  t=\n"
              "|  balance=\n"
              "|  modem=\n"
              "|  xcpu=\n"
              "|  learnkey=\n"
              "|  part\n"
              "|  ext\n"
              "|  ok\n"
              "|  lm\n"
              "|  ident=\n"
              "|  date=\n"
              "|  time=\n"
              "|+temp_server\n"
              "||ip=\n"
              "||port=\n"
              "  events\n"
              "  logs\n");
}

// The sort key pads a trailing number to three digits, zona2 to zona002 and zona10 to zona010, so
// zona2 sorts before zona10, and td sorts before both. Each entry shows sort key, key, then the
// value in single quotes with inner quotes kept, so 'x' becomes ''x''. update_cfg lists received
// keys; waiting_to_write_cfg lists queued keys with their values.
TEST(DataTree, ConfigurationEntriesShowSortKeyThenKeyThenQuotedValue) {
    DeviceState state;
    set_entry(state.config, "zona10", "");
    set_entry(state.config, "zona2", "a b");
    set_entry(state.config, "td", w("Прибор"));
    mark_received(state.config, "zona2");
    mark_received(state.config, "td");
    queue_write(state.config, "zona2", "a b");
    queue_write(state.config, "ks1", "'x'");

    const std::vector<TreeItem> tree = build_data_tree(copy_tree_snapshot(state));
    std::string shown;
    // Only the first three top-level items are rendered: cfg, update_cfg and waiting_to_write_cfg.
    render(std::vector<TreeItem>(tree.begin(), tree.begin() + 3), 0, shown);
    EXPECT_EQ(shown,
              "+cfg\n"
              "|+td\n"
              "||td\n" +
                  w("||'Прибор'\n") +
                  "|+zona002\n"
                  "||zona2\n"
                  "||'a b'\n"
                  "|+zona010\n"
                  "||zona10\n"
                  "||''\n"
                  "+update_cfg\n"
                  "|td\n"
                  "|zona2\n"
                  "+waiting_to_write_cfg\n"
                  "|ks1\n"
                  "||''x''\n"
                  "|zona2\n"
                  "||'a b'\n");
}

// Items are numbered 1, 2, 3 in push order. 4000000000 and 4294967295 stay unsigned, and status
// 0x21 shows in decimal as 33.
TEST(DataTree, EventsAreNumberedFromOneInStoredOrder) {
    DeviceState state;
    state.events.push_back({1, 2, 130, 1, 5, 0, 0, 1});
    state.events.push_back({0, 0, 0, 0, 0, 0, 0, 0});
    // Past 2038 and a large id: unsigned fields are shown unsigned.
    state.events.push_back({4000000000u, 4294967295u, 65535, 255, 254, 253, 252, 0x21});

    const std::vector<TreeItem> tree = build_data_tree(copy_tree_snapshot(state));
    EXPECT_EQ(render({top_item(tree, "+events")}),
              "+events\n"
              "|+1\n"
              "||time=1\n||event_id=2\n||event=130\n||g=1\n||z=5\n||u=0\n||ex=0\n||status=1\n"
              "|+2\n"
              "||time=0\n||event_id=0\n||event=0\n||g=0\n||z=0\n||u=0\n||ex=0\n||status=0\n"
              "|+3\n"
              "||time=4000000000\n||event_id=4294967295\n||event=65535\n||g=255\n||z=254\n"
              "||u=253\n||ex=252\n||status=33\n");
}

// t06 shows key "1" before "2", and part shows rzd2 before rzd10, so numeric keys sort by number
// rather than text. ext and lm entries get ex and zn prefixes with Se/Te and Sl/Rl children.
// status_idle shows as 3, com appears under ports, and logs keep stored order, empty lines
// included.
TEST(DataTree, MapsAndListsShowTheirEntriesInKeyAndStoredOrder) {
    DeviceState state;
    state.tmt.t06 = {{"2", "armed"}, {"1", ""}};
    state.tmt.t11 = {{"3", "x"}};
    state.tmt.t05 = {"1", "12.5", "Сеть"};  // ex is UTF-8 in the device state
    state.sd.power_ext = "Сеть";
    state.sd.status = status_idle;
    state.sd.com = "\"ttyACM0\"";
    state.sd.part = {{10, "b"}, {2, "a"}};
    state.sd.ext = {{1, {"2", "ON"}}};
    state.sd.ok = {{7, "1"}};
    state.sd.lm = {{4, {"3", "21.5"}}, {12, {"", ""}}};
    state.sd.temp_server = {"10.0.0.1", "5000"};
    state.logs = {"5F5E1000::ER::" + w("Ошибка"), ""};

    const std::vector<TreeItem> tree = build_data_tree(copy_tree_snapshot(state));
    const std::string tmt = render({top_item(tree, "+tmt")});
    // t05 ex was stored as UTF-8 and is expected here in cp1251.
    EXPECT_NE(tmt.find("|+t05\n||n=1\n||v=12.5\n||ex=" + w("Сеть") + "\n"), std::string::npos);
    EXPECT_NE(tmt.find("|+t06\n||1\n|||\n||2\n|||armed\n|  t07\n"), std::string::npos);
    EXPECT_NE(tmt.find("|  t10\n|+t11\n||3\n|||x\n|  t12=\n"), std::string::npos);

    const std::string sd = render({top_item(tree, "+sd")});
    EXPECT_NE(sd.find("|  status=3\n"), std::string::npos);
    EXPECT_NE(sd.find("|  ports=\"ttyACM0\"\n"), std::string::npos);
    EXPECT_NE(sd.find("|  power_ext=" + w("Сеть") + "\n"), std::string::npos);
    EXPECT_NE(sd.find("|  learnkey=\n"
                      "|+part\n||rzd2=a\n||rzd10=b\n"
                      "|+ext\n||+ex1\n|||Se=2\n|||Te=ON\n"
                      "|+ok\n||OK7=1\n"
                      "|+lm\n||+zn4\n|||Sl=3\n|||Rl=21.5\n||+zn12\n|||Sl=\n|||Rl=\n"
                      "|  ident=\n"),
              std::string::npos)
        << sd;
    EXPECT_NE(sd.find("|+temp_server\n||ip=10.0.0.1\n||port=5000\n"), std::string::npos);

    EXPECT_EQ(render({top_item(tree, "+logs")}), "+logs\n|5F5E1000::ER::" + w("Ошибка") + "\n|\n");
}

// The first tree is rendered before the state changes, and rendering it again gives the same text,
// so a built tree holds copies. After a new snapshot, cfg and events gain the "+" prefix while
// logs stays a leaf.
TEST(DataTree, ABuiltTreeKeepsItsValuesUntilTheNextSnapshot) {
    DeviceState state;
    set_entry(state.config, "zona1", "1");
    state.sd.t = "20";
    const std::vector<TreeItem> before = build_data_tree(take_tree_snapshot(state));
    const std::string shown = render(before);

    {
        // The edits hold data_lock as a writer on another thread would.
        std::lock_guard hold(data_lock);
        set_entry(state.config, "zona1", "2");
        state.sd.t = "-5";
        state.events.push_back({});
    }
    EXPECT_EQ(render(before), shown);

    const std::vector<TreeItem> after = build_data_tree(take_tree_snapshot(state));
    EXPECT_EQ(labels(after),
              (std::vector<std::string>{"+cfg", "  update_cfg", "  waiting_to_write_cfg", "+tmt",
                                        "+sd", "+events", "  logs"}));
    const std::string now = render(after);
    EXPECT_NE(now.find("||'2'\n"), std::string::npos);
    EXPECT_NE(now.find("|  t=-5\n"), std::string::npos);
    EXPECT_EQ(shown.find("|  t=-5\n"), std::string::npos);
}

// A writer that changes the configuration and the events together under
// data_lock: every snapshot sees both or neither.
TEST(DataTree, SnapshotIsConsistentWhileAnotherThreadWrites) {
    // The writer sets the events count and sd.status to the configuration size in one locked step.
    // Each of the 200 snapshots must find all three equal, which holds only if the snapshot reads
    // them under the same lock. Keys cycle through k0 to k499, so the size grows to 500 and then
    // stays.
    DeviceState state;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            std::lock_guard hold(data_lock);
            set_entry(state.config, "k" + std::to_string(i % 500), std::to_string(i));
            state.events.assign(state.config.cfg.size(), EventRecord{});
            state.sd.status = static_cast<std::int32_t>(state.config.cfg.size());
        }
    });
    for (int round = 0; round < 200; ++round) {
        const TreeSnapshot snapshot = take_tree_snapshot(state);
        ASSERT_EQ(snapshot.config.cfg.size(), snapshot.events.size());
        ASSERT_EQ(static_cast<std::size_t>(snapshot.sd.status), snapshot.events.size());
    }
    stop = true;
    writer.join();
}

TEST(DataTree, CountsItemsAtEveryDepth) {
    DeviceState state;
    const std::size_t empty = count_tree_items(build_data_tree(copy_tree_snapshot(state)));
    EXPECT_EQ(empty, 73u);  // the lines of the empty-state tree above
    set_entry(state.config, "a", "1");
    state.events.push_back({});
    // One configuration entry adds 3 items (sort key, key, value) and one event adds 9 (its number
    // and 8 fields).
    EXPECT_EQ(count_tree_items(build_data_tree(copy_tree_snapshot(state))), empty + 3 + 9);
}

}  // namespace
}  // namespace korvan
