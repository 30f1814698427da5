/*
 * Drives json_to_config with request bodies built as text, then reads the resulting ConfigModel
 * and the error journal. entry and body assemble a {"config":[...]} list; each entry carries a key
 * and an ordered subvalues array. The parameterized cases check how subvalues join into one stored
 * value. The other tests cover which list marker is used, skipped and malformed entries, a round
 * trip through config_state_json, split_braces and damaged input. model_ persists across calls
 * within a test, so later calls add to what earlier ones stored.
 */
#include "config/json_to_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_json.h"
#include "config/config_test_support.h"

namespace korvan {
namespace {

// Builds one entry as raw text with no escaping, so callers supply any backslash escapes
// themselves. entry("a", {{"1", 1}}) gives {"key":"a","subvalues":[{"value":"1","index":1}]}, and
// an empty list gives "subvalues":[].
std::string entry(const std::string& key, const std::vector<std::pair<std::string, int>>& subs) {
    std::string text = "{\"key\":\"" + key + "\",\"subvalues\":[";
    for (std::size_t i = 0; i < subs.size(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += "{\"value\":\"" + subs[i].first + "\",\"index\":" + std::to_string(subs[i].second) +
                "}";
    }
    return text + "]}";
}

std::string body(const std::vector<std::string>& entries) {
    std::string text = "{\"config\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i > 0 ? "," : "") + entries[i];
    }
    return text + "]}";
}

class JsonToConfig : public ::testing::Test {
  protected:
    std::vector<std::string> errors() { return journal_.lines(); }
    test::JournalLines journal_{pk7_error_journal};
    std::string value(std::string_view key) { return find_entry(model_, normalize_key(key)).value; }

    ConfigModel model_;
};

struct JoinCase {
    const char* name;
    std::string key;
    std::vector<std::string> texts;
    std::string stored;
};

class JoinRules : public JsonToConfig, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinRules, JoinsSubValuesIntoDeviceSyntax) {
    const JoinCase& c = GetParam();
    std::vector<std::pair<std::string, int>> subs;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
        subs.emplace_back(c.texts[i], static_cast<int>(i + 1));
    }
    json_to_config(model_, body({entry(c.key, subs)}));
    const ConfigEntry stored = find_entry(model_, normalize_key(c.key));
    EXPECT_EQ(stored.key, c.key);
    EXPECT_EQ(stored.value, c.stored);
    // A successful join leaves exactly one pending write: the key as sent with the joined value.
    // update_cfg stays empty and nothing is journaled.
    EXPECT_EQ(model_.waiting_to_write_cfg, (WriteQueue{{c.key, c.stored}}));
    EXPECT_TRUE(model_.update_cfg.empty());
    EXPECT_TRUE(errors().empty());
}

// For ua3, a first subvalue of 2 gives a leading '!' and 5 gives '@', while 1 and the unknown 9
// add no mark; on xua, 3 gives '*'. ws and sr2 undo backslash escapes and tolvian keeps them.
// ZONA5 is stored as sent, though lookups normalize it.
INSTANTIATE_TEST_SUITE_P(
    Keys, JoinRules,
    ::testing::Values(
        JoinCase{"Single", "zona5", {"1"}, "1"},
        JoinCase{"Dotted", "zona5", {"1", "0", "3", "4"}, "1.0.3.4"},
        JoinCase{"TelephoneMark", "ua3", {"2", "123", "4"}, "!123.4"},
        JoinCase{"TelephoneNoMark", "ua3", {"1", "123", "4"}, "123.4"},
        JoinCase{"TelephoneAt", "ua3", {"5", "1", "4"}, "@1.4"},
        JoinCase{"TelephoneUnknownType", "ua3", {"9", "1", "4"}, "1.4"},
        JoinCase{"TelephoneAnywhere", "xua", {"3", "1", "4"}, "*1.4"},
        JoinCase{"QuotedNumber", "ss1", {"Hi", "5"}, "\"Hi\".5"},
        JoinCase{"PairJoinsDotted", "rl1", {"a", "b.c"}, "a.b.c"},
        JoinCase{"UnescapeWs", "ws", {"a\\\"b\\\\c\\n"}, "a\"b\\c\\n"},
        JoinCase{"UnescapeSr", "sr2", {"a\\\"b"}, "a\"b"},
        JoinCase{"NoUnescapeTolvian", "tolvian", {"a\\\"b"}, "a\\\"b"},
        JoinCase{"WaComesBackDotted", "wa1", {"x", "1", "2"}, "x.1.2"},
        JoinCase{"KeyKeptAsSent", "ZONA5", {"1"}, "1"},
        JoinCase{"CyrillicToCp1251", "name", {"\xD0\x9F\xD1\x80\xD0\xB8"}, "\xCF\xF0\xE8"}),
    [](const auto& c) { return std::string(c.param.name); });

// Indices 1 then 3: the second should be 2, so one wrong-index line is journaled. The texts are
// still joined in the order they arrive.
TEST_F(JsonToConfig, WrongIndexIsReportedAndTextsUsedInOrder) {
    json_to_config(model_, body({entry("zona1", {{"a", 1}, {"b", 3}})}));
    EXPECT_EQ(value("zona1"), "a.b");
    EXPECT_EQ(errors(), (std::vector<std::string>{"json to cfg: wrong index"}));
}

// The body holds two list markers and only entries after the last one are read, so "a" from the
// first list never reaches cfg.
TEST_F(JsonToConfig, UsesLastListMarker) {
    json_to_config(
        model_, "{\"config\":[" + entry("a", {{"1", 1}}) + "]} " + body({entry("b", {{"2", 1}})}));
    EXPECT_FALSE(model_.cfg.contains("a"));
    EXPECT_EQ(value("b"), "2");
}

TEST_F(JsonToConfig, NoListMarkerChangesNothing) {
    json_to_config(model_, "{\"cfg\":[" + entry("a", {{"1", 1}}) + "]}");
    EXPECT_TRUE(model_.cfg.empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(JsonToConfig, EmptySubValueListIsSkipped) {
    json_to_config(model_, body({entry("a", {{"1", 1}}), entry("b", {}), entry("c", {{"3", 1}})}));
    EXPECT_EQ(value("a"), "1");
    EXPECT_FALSE(model_.cfg.contains("b"));
    EXPECT_EQ(value("c"), "3");
}

// A misspelled key field ends reading at that entry: earlier entries stay stored and later ones
// are dropped. An object where the subvalues array belongs does the same. The second call runs on
// the same model, so "a" is still there.
TEST_F(JsonToConfig, MalformedEntryStopsReading) {
    json_to_config(model_, body({entry("a", {{"1", 1}}), "{\"kez\":\"b\",\"subvalues\":[]}",
                                 entry("c", {{"3", 1}})}));
    EXPECT_EQ(value("a"), "1");
    EXPECT_EQ(model_.cfg.size(), 1u);
    json_to_config(model_, body({entry("d", {{"4", 1}}), "{\"key\":\"e\",\"subvalues\":{}}",
                                 entry("f", {{"6", 1}})}));
    EXPECT_EQ(value("d"), "4");
    EXPECT_FALSE(model_.cfg.contains("f"));
}

TEST_F(JsonToConfig, ReadsBackWhatTheReportWrites) {
    ConfigModel source;
    set_entry(source, "zona5", "1.0.3");
    set_entry(source, "ua1", "#12.3");
    set_entry(source, "ss1", "\"APN\".7");
    set_entry(source, "ws", "say \"hi\"");
    set_entry(source, "name", "\xCF\xF0\xE8");
    json_to_config(model_, config_state_json(source, ""));
    for (const auto& [sort_key, stored] : source.cfg) {
        EXPECT_EQ(find_entry(model_, sort_key).value, stored.value) << sort_key;
    }
}

// Only depth-one objects come back, without their braces. The nested {b} stays inside "a{b}c", the
// empty {} yields nothing, the stray } at depth zero is ignored and the unterminated {e is
// dropped.
TEST(SplitBraces, TakesDepthOneObjectsWithoutOuterBraces) {
    EXPECT_EQ(split_braces("x{a{b}c}y{}{d}}{e"), (std::vector<std::string>{"a{b}c", "d"}));
}

// Passes if no call crashes. All inputs go into the same model: every prefix of a valid body from
// empty to whole, the hand-made broken bodies, and noise after a list marker.
TEST_F(JsonToConfig, ArbitraryAndTruncatedBodiesNeverCrash) {
    const std::string good =
        body({entry("ua1", {{"2", 1}, {"5", 2}, {"6", 3}}), entry("ss1", {{"x", 1}, {"y", 2}})});
    for (std::size_t cut = 0; cut <= good.size(); ++cut) {
        json_to_config(model_, good.substr(0, cut));
    }
    const std::vector<std::string> odd = {
        "{\"config\":[",
        "{\"config\":[{\"key\":\"",
        "{\"config\":[{\",\"subvalues\":\"key\":\"}]",
        "{\"config\":[{\"key\":\",\"subvalues\":[{\"value\":\",\"index\":}]}",
        "{\"config\":[{\"key\":\"a\",\"subvalues\":]{\"value\":\"1\"}[}",
        "{\"config\":[{\"key\":\"a\",\"subvalues\":[{\"value\":\"1\",\"index\":99999999999}]}",
        "{\"config\":[}}}}{{{{\"key\":\"a\",\"subvalues\":[{\"value\":\"\xFF\",\"index\":1}]}",
    };
    for (const std::string& text : odd) {
        json_to_config(model_, text);
    }
    std::string noise;
    for (int i = 0; i < 3000; ++i) {
        // The index ranges over 32 positions of a 31-character literal. Position 31 is the
        // terminating zero, so the noise also carries NUL bytes.
        noise.push_back(
            static_cast<char>("{}[]\":,keyvalueindexsubvalues\\1"[(i * 31 + i / 7) % 32]));
    }
    json_to_config(model_, "{\"config\":[" + noise);
    errors();
}

}  // namespace
}  // namespace korvan
