/*
 * Exercises load_config_text, which reads configuration text into a ConfigModel, either replacing
 * it (last argument false) or merging into it (true), and may set the modem string from the header
 * or an SV line. The fixture first lets ProductDataTest install a small model table. It then
 * points the global template_folder at a temporary directory, so merge loads find the template
 * files written there, and restores the folder afterwards. The expectations cover the header line,
 * line endings, key normalisation, the value rule of each key class, the defaults a replace load
 * adds, type detection and template-limited merging.
 */
#include "config/config_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_test_support.h"
#include "support/test_support.h"

namespace korvan {
namespace {

class ConfigLoader : public test::ProductDataTest {
  protected:
    void SetUp() override {
        ProductDataTest::SetUp();
        // Saved so TearDown can put the global folder back before the base class restores product
        // data.
        saved_folder_ = template_folder;
        template_folder = dir_.path() + "/";
    }
    void TearDown() override {
        template_folder = saved_folder_;
        ProductDataTest::TearDown();
    }
    // Looks up by sort key, so callers pass "zona005" rather than "zona5"; a missing key yields an
    // empty string instead of failing.
    std::string value(std::string_view sort_key) const {
        return find_entry(model_, sort_key).value;
    }
    bool has(std::string_view sort_key) const { return model_.cfg.contains(sort_key); }

    test::TempDir dir_;
    ConfigModel model_;
    // Starts as "old" so a test can tell whether a load changed the modem string.
    std::string modem_ = "old";

  private:
    std::string saved_folder_;
};

// The first line is a header and is skipped. "ZONA5" is lower-cased and filed under "zona005", and
// "x-1-2" splits at its first dash into "x" and "1-2", its line ended by a lone LF. A replace load
// drops the earlier entry and its queued write, queues each loaded line but not the added
// defaults, and leaves the modem alone because the header has no "ver.".
TEST_F(ConfigLoader, ReplaceLoadsLowerCasedKeysAndQueuesThem) {
    set_entry(model_, "old", "1");
    queue_write(model_, "old", "1");
    load_config_text(model_, modem_, "Header\r\nZONA5-1\r\nx-1-2\nTD-N2008\r\n", false);
    const ConfigEntry zona = find_entry(model_, "zona005");
    EXPECT_EQ(zona.key, "zona5");
    EXPECT_EQ(zona.value, "1");
    EXPECT_EQ(value("x"), "1-2");
    EXPECT_FALSE(has("old"));
    EXPECT_EQ(model_.waiting_to_write_cfg,
              (WriteQueue{{"td", "N2008"}, {"x", "1-2"}, {"zona5", "1"}}));
    EXPECT_EQ(modem_, "old");
}

TEST_F(ConfigLoader, HeaderVersionGoesToModem) {
    // The text after "ver." in the header, here "1.2", becomes the modem string.
    load_config_text(model_, modem_, "Tolvian-Conf.Marnel5.alt.core ver.1.2\r\ntd-N2008\r\n",
                     false);
    EXPECT_EQ(modem_, "1.2");
    EXPECT_FALSE(has("tolvian"));
}

TEST_F(ConfigLoader, HeaderIsNeverAParameter) {
    // A line shaped like "a-1" is still taken as the header when it comes first.
    load_config_text(model_, modem_, "a-1\r\nb-2\r\n", false);
    EXPECT_FALSE(has("a"));
    EXPECT_EQ(value("b"), "2");
}

TEST_F(ConfigLoader, LastLineWithoutLineEndIsNotLoaded) {
    // Only lines closed by a line end count, so "b-2" at the very end of the text is dropped.
    load_config_text(model_, modem_, "h\r\na-1\r\nb-2", false);
    EXPECT_EQ(value("a"), "1");
    EXPECT_FALSE(has("b"));
}

TEST_F(ConfigLoader, LoneCarriageReturnsStayInLineButLeaveValues) {
    // Lines end at LF. A lone CR stays in the key, giving "a\r", but is removed from values:
    // "1\rx" becomes "1x" and "\r a \r" becomes " a ".
    load_config_text(model_, modem_, "h\na\r-1\rx\r\nws-\r a \r\r\n", false);
    EXPECT_EQ(find_entry(model_, "a\r").value, "1x");
    EXPECT_EQ(value("ws"), " a ");
}

TEST_F(ConfigLoader, NulBytesAreDropped) {
    // The length is passed because the literal holds NULs: the 9 bytes are "h\na\0b-1\0\n", and
    // with the NULs dropped the second line reads "ab-1".
    load_config_text(model_, modem_, std::string("h\na\0b-1\0\n", 9), false);
    EXPECT_EQ(value("ab"), "1");
}

// A loaded line, the sort key it should be filed under, and the value expected after its class
// rule.
struct RuleCase {
    const char* line;
    const char* sort_key;
    const char* value;
};

class LoaderValueRules : public ConfigLoader, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(LoaderValueRules, AppliesKeyClass) {
    // A header and a known type line come first, so the case line is never taken as the header.
    load_config_text(model_, modem_, std::string("h\r\ntd-N2008\r\n") + GetParam().line + "\r\n",
                     false);
    EXPECT_EQ(value(GetParam().sort_key), GetParam().value);
}

// ws and wa keep values verbatim, ks1 and !! trim them, and zona removes every space; "-v" yields
// the empty key and "e-" an empty value.
INSTANTIATE_TEST_SUITE_P(Lines, LoaderValueRules,
                         ::testing::Values(RuleCase{"ws1- a b ", "ws001", " a b "},
                                           RuleCase{"ks1- a b ", "ks001", "a b"},
                                           RuleCase{"zona5- a b ", "zona005", "ab"},
                                           RuleCase{"!!-  x ", "!!", "x"},
                                           RuleCase{"wa1- \"x\" ,1", "wa001", " \"x\" ,1"},
                                           RuleCase{"-v", "", "v"}, RuleCase{"e-", "e", ""}));

// A line starting with "SV" in any case sets the sv entry and the modem to the rest, "2.07", and
// marks sv received instead of queuing it; the bare "sv" line that follows leaves that value in
// place.
TEST_F(ConfigLoader, SvLineSetsEntryModemAndChange) {
    load_config_text(model_, modem_, "h\r\nSv2.07\r\nsv\r\nzz\r\n", false);
    EXPECT_EQ(find_entry(model_, "sv").key, "sv");
    EXPECT_EQ(value("sv"), "2.07");
    EXPECT_EQ(modem_, "2.07");
    EXPECT_EQ(model_.update_cfg, (KeySet{"sv"}));
    EXPECT_FALSE(model_.waiting_to_write_cfg.contains("sv"));
}

// The template lists tolvian, zona1, zona2 and ua1; "tail-1" lacks a line end, so it is not a
// template key. The merge therefore takes zona1 and zona2 and queues only those two. It skips
// zona3 (not in the template), td and ua1 (protected), and tail and the SV line. The modem comes
// from "ver.9" in the header.
TEST_F(ConfigLoader, MergeTakesOnlyTemplateKeysThatAreNotProtected) {
    dir_.write("N2008.INI", "");  // not the name looked up
    dir_.write("N2008.ini", "Tolvian-Conf\r\nzona1-0\r\nZONA2-0\r\nua1-x\r\ntail-1");
    load_config_text(model_, modem_, "h\r\ntd-N2008\r\nzona1-5\r\n", false);
    model_.waiting_to_write_cfg.clear();
    load_config_text(
        model_, modem_,
        "h ver.9\r\nzona1-1\r\nzona2-2\r\nzona3-3\r\ntd-X\r\nua1-7\r\ntail-1\r\nSV1\r\n", true);
    EXPECT_EQ(value("zona001"), "1");
    EXPECT_EQ(value("zona002"), "2");
    EXPECT_FALSE(has("zona003"));
    EXPECT_FALSE(has("ua001"));
    EXPECT_FALSE(has("tail"));
    EXPECT_FALSE(has("sv"));
    EXPECT_EQ(value("td"), "N2008");
    EXPECT_EQ(modem_, "9");
    EXPECT_EQ(model_.waiting_to_write_cfg, (WriteQueue{{"zona1", "1"}, {"zona2", "2"}}));
}

TEST_F(ConfigLoader, MergeWithoutTemplateTakesEveryUnprotectedKey) {
    // No N9999.ini exists, so every unprotected incoming key is taken. The protected ks1 keeps its
    // empty default, xxds1 is not taken, and zona1, absent from the new text, keeps 5.
    load_config_text(model_, modem_, "h\r\ntd-N9999\r\nzona1-5\r\n", false);
    load_config_text(model_, modem_, "h\r\nzona3-3\r\nks1-k\r\nxxds1-1\r\nnew-1\r\n", true);
    EXPECT_EQ(value("zona003"), "3");
    EXPECT_EQ(value("new"), "1");
    EXPECT_EQ(value("zona001"), "5");
    EXPECT_EQ(value("ks001"), "");
    EXPECT_FALSE(has("xxds001"));
}

TEST_F(ConfigLoader, TemplateKeysKeepOrderAndDuplicatesAndNeedLineEnds) {
    // Unlike the loader, the first line yields a key. Keys are lower-cased, the line "b" without a
    // dash gives none, and "last-1" without a line end is ignored.
    EXPECT_EQ(template_keys("H-1\r\nA-1\nb\nA-2\r\nlast-1"),
              (std::vector<std::string>{"h", "a", "a"}));
}

TEST_F(ConfigLoader, ReplaceAddsEmptyDefaults) {
    // For N2008 a replace load adds empty !!, ks1 and ks2 entries, and none of them is queued.
    load_config_text(model_, modem_, "h\r\ntd-N2008\r\n", false);
    EXPECT_EQ(find_entry(model_, "!!").key, "!!");
    EXPECT_EQ(find_entry(model_, "ks001").key, "ks1");
    EXPECT_EQ(find_entry(model_, "ks002").key, "ks2");
    EXPECT_EQ(value("ks001"), "");
    EXPECT_EQ(model_.waiting_to_write_cfg, (WriteQueue{{"td", "N2008"}}));
}

TEST_F(ConfigLoader, KsOneTakesKsTwoWhenEmpty) {
    // An empty ks1 takes ks2's trimmed value.
    load_config_text(model_, modem_, "h\r\ntd-N2008\r\nks2- abc \r\n", false);
    EXPECT_EQ(find_entry(model_, "ks001").key, "ks1");
    EXPECT_EQ(value("ks001"), "abc");
    EXPECT_EQ(value("ks002"), "abc");
}

// A device type, with whether the !! default and the ks1/ks2 defaults are expected after a replace
// load.
struct ExemptCase {
    const char* type;
    bool bangs;
    bool key_strings;
};

class LoaderDefaults : public ConfigLoader, public ::testing::WithParamInterface<ExemptCase> {};

TEST_P(LoaderDefaults, ExemptSetsFollowCharactersTwoToFour) {
    load_config_text(model_, modem_, std::string("h\r\ntd-") + GetParam().type + "\r\n", false);
    EXPECT_EQ(has("!!"), GetParam().bangs);
    EXPECT_EQ(has("ks001"), GetParam().key_strings);
    EXPECT_EQ(has("ks002"), GetParam().key_strings);
}

// With exempt_all_triples {"100"}, C1002 gets no defaults, and with exempt_ks_triples
// {"406","300"}, N4064 and R3004lt get only !!. The four-character C100 still gets both, as do
// N2008 and an empty type.
INSTANTIATE_TEST_SUITE_P(
    Types, LoaderDefaults,
    ::testing::Values(ExemptCase{"C1002", false, false}, ExemptCase{"C100", true, true},
                      ExemptCase{"N4064", true, false}, ExemptCase{"R3004lt", true, false},
                      ExemptCase{"N2008", true, true}, ExemptCase{"", true, true}));

TEST_F(ConfigLoader, MissingTypeComesFromModelId) {
    // Without a td line the type comes from the hwid line: table row "2" holds "c1002", which is
    // stored upper-cased and is not queued.
    load_config_text(model_, modem_, "h\r\nhwid-2\r\nhwg-1\r\n", false);
    EXPECT_EQ(find_entry(model_, "td").key, "td");
    EXPECT_EQ(value("td"), "C1002");
    EXPECT_FALSE(model_.waiting_to_write_cfg.contains("td"));
    EXPECT_FALSE(has("!!"));  // C1002 is in the exempt-all set
}

TEST_F(ConfigLoader, MissingTypeComesFromFeatureFlags) {
    // hwid 77 matches no row, so the type comes from the flags set to 1: hwz and hwr, whose masks
    // combine to 0x1000 | 0x80000 = 0x81000, the mask of an N2016 row.
    load_config_text(model_, modem_, "h\r\nhwid-77\r\nhwz-1\r\nhwr-1\r\nhwg-0\r\n", false);
    EXPECT_EQ(value("td"), "N2016");
}

TEST_F(ConfigLoader, UnknownModelLeavesTypeAbsent) {
    // Neither a model id nor feature flags appear, so no type is stored.
    load_config_text(model_, modem_, "h\r\nzona1-1\r\n", false);
    EXPECT_FALSE(has("td"));
}

TEST_F(ConfigLoader, EmptyTextGivesDefaultsOnly) {
    // Only the three defaults an unknown type gets remain: !!, ks1 and ks2.
    load_config_text(model_, modem_, "", false);
    EXPECT_EQ(model_.cfg.size(), 3u);
    EXPECT_TRUE(model_.waiting_to_write_cfg.empty());
}

// Feeds byte patterns cut at several lengths through both modes into the same model; nothing is
// checked until the last load, so the test only asks that these loads complete.
TEST_F(ConfigLoader, ArbitraryBytesNeverCrash) {
    std::string text;
    for (int i = 0; i < 4096; ++i) {
        text.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
    }
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100},
                            std::size_t{1000}, text.size()}) {
        load_config_text(model_, modem_, std::string_view(text).substr(0, cut), false);
        load_config_text(model_, modem_, std::string_view(text).substr(0, cut), true);
    }
    // The line "--" splits at its first dash into the empty key and the value "-", overriding the
    // empty value from the earlier "-" line.
    load_config_text(model_, modem_, "\n\n-\n--\nsv\nSV\n\r\n ver.", false);
    EXPECT_EQ(value(""), "-");
}

}  // namespace
}  // namespace korvan
