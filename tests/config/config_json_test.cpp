/*
 * Tests how configuration entries become JSON. entry_json splits a value into numbered sub-values
 * in a way chosen by its key. config_state_json lists every entry, or those whose key contains a
 * filter, in sort order. config_changes_json lists the entries marked as received and consumes
 * those marks. Expected texts are built with a local helper, or with entry_json itself once its
 * shapes are covered.
 */
#include "config/config_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

// The sub-value objects of the given texts, numbered from 1.
std::string subvalues(const std::vector<std::string>& texts) {
    // The texts go in unescaped, so each case writes its expected escapes into its own texts.
    std::string result;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            result += ",";
        }
        result += "{\"value\":\"" + texts[i] + "\",\"index\":" + std::to_string(i + 1) + "}";
    }
    return result;
}

struct ShapeCase {
    const char* name;
    std::string key;
    std::string value;
    std::vector<std::string> texts;
};

class EntryShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EntryShapes, SplitsValueIntoSubValues) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(entry_json(c.key, c.value),
              "{\"key\":\"" + c.key + "\",\"subvalues\":[" + subvalues(c.texts) + "]}");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, EntryShapes,
    ::testing::Values(
        ShapeCase{"DottedSingle", "zona5", "1", {"1"}},
        ShapeCase{"DottedThree", "zona5", "1.0.3", {"1", "0", "3"}},
        ShapeCase{"DottedTrailingDot", "zona5", "1.", {"1", ""}},
        ShapeCase{"DottedEmpty", "zona5", "", {""}},
        ShapeCase{"DottedKeepsQuotes", "x", "a\"b", {"a\"b"}},
        ShapeCase{"TelephoneMark", "ua2", "!123.4", {"2", "123", "4"}},
        ShapeCase{"TelephoneNoMark", "ua2", "123.4", {"1", "123", "4"}},
        ShapeCase{"TelephoneOnePart", "ua2", "123", {"123", "", ""}},
        ShapeCase{"TelephoneEmpty", "ua2", "", {"", "", ""}},
        ShapeCase{"TelephoneTrailingDot", "ua2", "123.", {"123", "", ""}},
        ShapeCase{"TelephoneEmptyNumber", "ua2", ".4", {"1", "", "4"}},
        ShapeCase{"TelephoneAt", "ua12", "@5.6", {"5", "5", "6"}},
        ShapeCase{"TelephoneAmpersand", "ua2", "&5.6", {"8", "5", "6"}},
        ShapeCase{"TelephoneThreeParts", "ua2", "a..c", {"a", "", "c"}},
        ShapeCase{"TelephoneNeedsDigitThird", "uab", "!1.2", {"!1", "2"}},
        ShapeCase{"PairCutsAtFirstDot", "rl1", "a.b.c", {"a", "b.c"}},
        ShapeCase{"PairWithoutDot", "rl1", "a", {"a", ""}},
        ShapeCase{"QuotedNumber", "ss1", "\"Hi\".5", {"Hi", "5"}},
        ShapeCase{"QuotedNumberUnquoted", "ss1", "Hi.5", {"", ""}},
        ShapeCase{"QuotedNumberEmpty", "ss1", "", {"", ""}},
        ShapeCase{"QuotedNumberEscapedQuote", "ss1", "\"a\\\"b\"x.5", {"a\\\"b", "5"}},
        ShapeCase{"QuotedNumberUnclosed", "ss1", "\"abc.5", {"abc.5", ""}},
        ShapeCase{"QuotedNumberNoDot", "ss1", "\"abc\"", {"abc", ""}},
        ShapeCase{"SingleEscapedSr", "sr1", "a\"b\\c\r\nd", {"a\\\"b\\\\cd"}},
        ShapeCase{"SingleEscapedWs", "ws", "say \"hi\"\n", {"say \\\"hi\\\""}},
        ShapeCase{"SingleEscapedWk", "wk", "a.b", {"a.b"}},
        ShapeCase{"SingleEscapedTolvian", "tolvian", "Conf.x", {"Conf.x"}},
        ShapeCase{"WsWithDigitIsDotted", "ws1", "a.b", {"a", "b"}},
        ShapeCase{"QuotedTwoFields", "wa1", "\"x\",1,2,3", {"x", "1", "2"}},
        ShapeCase{"QuotedTwoFieldsEscaped", "wa1", "\"a\\\"b\",1,2", {"a\\\\\\\"b", "1", "2"}},
        ShapeCase{"QuotedTwoFieldsOneField", "wa1", "\"x\",1", {"x", "", ""}},
        ShapeCase{"QuotedTwoFieldsUnquoted", "wa1", "x,1,2", {"", "", ""}},
        ShapeCase{"QuotedTwoFieldsEmptyMiddle", "wa1", "\"x\",,2", {"x", "", "2"}},
        ShapeCase{"SingleHs", "hs", "a.b\"", {"a.b\""}},
        ShapeCase{"HsWithDigitIsDotted", "hs1", "a.b", {"a", "b"}},
        ShapeCase{"CyrillicAsUtf8", "name", "\xCF\xF0\xE8", {"\xD0\x9F\xD1\x80\xD0\xB8"}},
        ShapeCase{"CutAtNul", "zona1", std::string("1.2\0.3", 6), {"1", "2"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(ConfigStateJson, EmptyConfiguration) {
    ConfigModel model;
    // Even an empty list keeps the space after the opening bracket.
    EXPECT_EQ(config_state_json(model, ""), "{\"result\":{\"config\":[ ]}}");
}

TEST(ConfigStateJson, ZonaFiveExactBytes) {
    ConfigModel model;
    set_entry(model, "zona5", "1");
    EXPECT_EQ(config_state_json(model, ""),
              "{\"result\":{\"config\":[ "
              "{\"key\":\"zona5\",\"subvalues\":[{\"value\":\"1\",\"index\":1}]}]}}");
}

TEST(ConfigStateJson, AllEntriesInSortOrderAndFilterBySubstring) {
    ConfigModel model;
    set_entry(model, "zona10", "2");
    set_entry(model, "zona2", "1");
    set_entry(model, "td", "N2008");
    const std::string zona2 = entry_json("zona2", "1");
    const std::string zona10 = entry_json("zona10", "2");
    const std::string td = entry_json("td", "N2008");
    EXPECT_EQ(config_state_json(model, ""),
              "{\"result\":{\"config\":[ " + td + "," + zona2 + "," + zona10 + "]}}");
    // The filter is a substring of the key: "ona1" matches zona10 but not zona2 or td.
    EXPECT_EQ(config_state_json(model, "ona1"), "{\"result\":{\"config\":[ " + zona10 + "]}}");
    EXPECT_EQ(config_state_json(model, "none"), "{\"result\":{\"config\":[ ]}}");
}

TEST(ConfigChangesJson, NoChanges) {
    ConfigModel model;
    std::string update = "true";
    EXPECT_EQ(config_changes_json(model, update), "{\"result\":[ ]}");
    // update is set to "false" even when nothing changed.
    EXPECT_EQ(update, "false");
}

TEST(ConfigChangesJson, ListsChangedKeysInKeyOrderAndConsumesThem) {
    ConfigModel model;
    for (const char* key : {"zona2", "zona10", "td"}) {
        set_entry(model, key, "1");
        mark_received(model, key);
    }
    set_entry(model, "other", "1");
    std::string update = "true";
    // Here zona10 comes before zona2, unlike in config_state_json. The entry "other" was set but
    // never marked, so it is not listed.
    EXPECT_EQ(config_changes_json(model, update), "{\"result\":[ " + entry_json("td", "1") + "," +
                                                      entry_json("zona10", "1") + "," +
                                                      entry_json("zona2", "1") + "]}");
    EXPECT_TRUE(model.update_cfg.empty());
    EXPECT_EQ(update, "false");
    // The first call emptied update_cfg, so a second call finds nothing.
    EXPECT_EQ(config_changes_json(model, update), "{\"result\":[ ]}");
}

}  // namespace
}  // namespace korvan
