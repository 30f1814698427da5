/*
 * Covers the helpers around ConfigModel. normalize_key builds the sort key that cfg is ordered by,
 * and set_entry, get_entry and find_entry store and read entries under that key. queue_write and
 * mark_received fill the write queue and the received set. The prefix classifiers pick a key's
 * value rule, whether it is protected, and whether it is kept from the device.
 */
#include "config/config_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

struct KeyCase {
    const char* key;
    const char* sort_key;
};

class NormalizeKey : public ::testing::TestWithParam<KeyCase> {};

// Digits are gathered after the letters and padded with zeros to three: "a1b2" gives "ab" + "12",
// so "ab012". Keys with three or more digits, such as "x123" and "ua1234", keep their digits
// unpadded.
TEST_P(NormalizeKey, MovesDigitsToTheEndPaddedToThree) {
    EXPECT_EQ(normalize_key(GetParam().key), GetParam().sort_key);
}

INSTANTIATE_TEST_SUITE_P(Keys, NormalizeKey,
                         ::testing::Values(KeyCase{"zona5", "zona005"},
                                           KeyCase{"zona12", "zona012"}, KeyCase{"ks1", "ks001"},
                                           KeyCase{"td", "td"}, KeyCase{"a1b2", "ab012"},
                                           KeyCase{"ua1234", "ua1234"}, KeyCase{"x123", "x123"},
                                           KeyCase{"!!", "!!"}, KeyCase{"", ""},
                                           KeyCase{"7", "007"}));

// Padding gives zona001 < zona002 < zona010, so iteration follows the numbers; unpadded, "zona10"
// would sort before "zona2".
TEST(ConfigModel, IteratesZonesInNumericOrder) {
    ConfigModel model;
    for (const char* key : {"zona2", "zona10", "zona1"}) {
        set_entry(model, key, "v");
    }
    std::vector<std::string> keys;
    for (const auto& [sort_key, entry] : model.cfg) {
        EXPECT_EQ(sort_key, normalize_key(entry.key));
        keys.push_back(entry.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"zona1", "zona2", "zona10"}));
}

// Both keys normalise to "ab012", so the second set_entry overwrites the stored original key as
// well as the value.
TEST(ConfigModel, LaterKeyWithSameSortKeyReplacesEntryWhole) {
    ConfigModel model;
    set_entry(model, "a1b2", "first");
    set_entry(model, "ab12", "second");
    ASSERT_EQ(model.cfg.size(), 1u);
    const ConfigEntry entry = find_entry(model, "ab012");
    EXPECT_EQ(entry.key, "ab12");
    EXPECT_EQ(entry.value, "second");
}

// For a missing sort key, find_entry returns an empty copy and leaves the map unchanged.
TEST(ConfigModel, FindEntryNeverInserts) {
    ConfigModel model;
    const ConfigEntry entry = find_entry(model, "ks001");
    EXPECT_TRUE(entry.key.empty());
    EXPECT_TRUE(entry.value.empty());
    EXPECT_TRUE(model.cfg.empty());
}

// get_entry creates a missing entry with empty fields and returns a reference to it, so the
// assignment lands in the map.
TEST(ConfigModel, GetEntryInsertsEmptyEntryForChanging) {
    ConfigModel model;
    get_entry(model, "ks001").key = "ks1";
    ASSERT_EQ(model.cfg.size(), 1u);
    EXPECT_EQ(model.cfg.at("ks001").key, "ks1");
    EXPECT_EQ(model.cfg.at("ks001").value, "");
}

// The queue is keyed by the key exactly as given, so "ZONA5" and "zona5" are separate entries and
// a repeat only replaces the value. Marking the same key twice leaves one member.
TEST(ConfigModel, QueueWriteKeepsKeyAsSetAndReplacesEarlierValue) {
    ConfigModel model;
    queue_write(model, "ZONA5", "1");
    queue_write(model, "ZONA5", "2");
    queue_write(model, "zona5", "3");
    EXPECT_EQ(model.waiting_to_write_cfg, (WriteQueue{{"ZONA5", "2"}, {"zona5", "3"}}));
    mark_received(model, "zona5");
    mark_received(model, "zona5");
    EXPECT_EQ(model.update_cfg, (KeySet{"zona5"}));
}

// A key with its expected value rule, protection flag and not-written flag.
struct ClassCase {
    const char* key;
    ValueRule rule;
    bool is_protected;
    bool not_written;
};

class KeyClasses : public ::testing::TestWithParam<ClassCase> {};

// Matching is on prefixes and is case-sensitive, so "TD" is unclassified while "td" is protected.
// Among xx keys, rt, lt, pg and ds are also kept from the device, while xxd and xxad are not
// protected.
TEST_P(KeyClasses, ClassifiesByPrefix) {
    const ClassCase& c = GetParam();
    EXPECT_EQ(value_rule(c.key), c.rule) << c.key;
    EXPECT_EQ(is_protected_key(c.key), c.is_protected) << c.key;
    EXPECT_EQ(is_not_written_to_device(c.key), c.not_written) << c.key;
}

// One-letter aliases keep the case table narrow.
constexpr ValueRule T = ValueRule::trimmed;
constexpr ValueRule V = ValueRule::verbatim;
constexpr ValueRule C = ValueRule::compact;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyClasses,
    ::testing::Values(ClassCase{"!!", T, true, false}, ClassCase{"!!x", C, true, false},
                      ClassCase{"ks1", T, true, false}, ClassCase{"ks2", T, true, false},
                      ClassCase{"ks3x", T, true, false}, ClassCase{"ks4", C, true, false},
                      ClassCase{"ks", C, true, false}, ClassCase{"k", C, false, false},
                      ClassCase{"ws", V, false, false}, ClassCase{"wk1", V, false, false},
                      ClassCase{"wa1", V, true, false}, ClassCase{"w", C, false, false},
                      ClassCase{"td", C, true, false}, ClassCase{"vc", C, true, false},
                      ClassCase{"bc", C, true, false}, ClassCase{"fe", C, true, false},
                      ClassCase{"cs1", C, true, false}, ClassCase{"oa1", C, true, false},
                      ClassCase{"ph2", C, true, false}, ClassCase{"sh", C, true, false},
                      ClassCase{"ii", C, true, false}, ClassCase{"tn", C, true, false},
                      ClassCase{"ua1", C, true, false}, ClassCase{"uz3", C, true, false},
                      ClassCase{"os", C, true, false}, ClassCase{"gi", C, true, false},
                      ClassCase{"ma", C, true, false}, ClassCase{"mb", C, true, false},
                      ClassCase{"bl7", C, true, false}, ClassCase{"xxrt1", C, true, true},
                      ClassCase{"xxnb", C, true, false}, ClassCase{"xxlt2", C, true, true},
                      ClassCase{"xxpg", C, true, true}, ClassCase{"xxts", C, true, false},
                      ClassCase{"xxhs", C, true, false}, ClassCase{"xxxz", C, true, false},
                      ClassCase{"xxds", C, true, true}, ClassCase{"xxd", C, false, false},
                      ClassCase{"xxad1", C, false, false}, ClassCase{"zona5", C, false, false},
                      ClassCase{"TD", C, false, false}, ClassCase{"", C, false, false}));

struct RuleCase {
    const char* key;
    const char* value;
    const char* stored;
};

class ValueRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ValueRules, AppliesTheClassRule) {
    // Trimming strips only surrounding spaces and empties an all-space value. The compact rule
    // removes spaces but keeps tabs, as the last case shows.
    EXPECT_EQ(apply_value_rule(GetParam().key, GetParam().value), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, ValueRules,
                         ::testing::Values(RuleCase{"ws1", " a b ", " a b "},
                                           RuleCase{"ks1", " a b ", "a b"},
                                           RuleCase{"!!", "  x  ", "x"}, RuleCase{"ks2", "   ", ""},
                                           RuleCase{"zona5", " a b ", "ab"},
                                           RuleCase{"zona5", "\ta\t", "\ta\t"}));

TEST(DeviceTypeKey, IsExactlyTd) {
    // Only the exact lower-case "td" counts.
    EXPECT_TRUE(is_device_type_key("td"));
    EXPECT_FALSE(is_device_type_key("td1"));
    EXPECT_FALSE(is_device_type_key("TD"));
}

}  // namespace
}  // namespace korvan
