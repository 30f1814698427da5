/*
 * Checks write_config_text, which renders a ConfigModel as configuration text, or as template text
 * when the last argument is true, with the modem string in the header. Entries follow a fixed head
 * and then sort-key order. Template output leaves out protected keys and blanks device-specific
 * values in the model itself. The last test loads text, writes it, and loads the result again to
 * show that the file format round-trips.
 */
#include "config/config_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_loader.h"
#include "config/config_test_support.h"

namespace korvan {
namespace {

// Goes through set_entry so each entry lands under its normalised sort key.
ConfigModel model_of(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ConfigModel model;
    for (const auto& [key, value] : entries) {
        set_entry(model, key, value);
    }
    return model;
}

TEST(ConfigFile, WritesFixedHeadThenEntriesInSortOrder) {
    ConfigModel model = model_of({{"zona10", "1.0"},
                                  {"td", "N2008"},
                                  {"vc", "12"},
                                  {"bc", "40"},
                                  {"ks1", "k1"},
                                  {"ks2", "k2"},
                                  {"zona2", ""},
                                  {"fe", "x"},
                                  {"tolvian", "hdr"},
                                  {"xxlt1", "hidden"},
                                  {"xxl", "shown"},
                                  {"sv", "2.07"},
                                  {"ua1", "!1.2"}});
    // The head is the header with " ver." plus the modem, then "fe" with no value whatever the
    // model holds, then bc, ks2, ks1, vc and td. The rest follow in sort order: sv, ua001, xxl,
    // zona002, zona010. The tolvian entry and xxlt1 are not written.
    EXPECT_EQ(write_config_text(model, "3.1", false),
              "Tolvian-Conf.Marnel5.alt.core ver.3.1\r\n"
              "fe\r\n"
              "bc-40\r\n"
              "ks2-k2\r\n"
              "ks1-k1\r\n"
              "vc-12\r\n"
              "td-N2008\r\n"
              "sv-2.07\r\n"
              "ua1-!1.2\r\n"
              "xxl-shown\r\n"
              "zona2-\r\n"
              "zona10-1.0\r\n");
}

TEST(ConfigFile, EmptyModelGivesHeaderAndFeOnly) {
    ConfigModel model;
    // An empty modem drops " ver." from the header, and "fe" is written even though the model
    // lacks it.
    EXPECT_EQ(write_config_text(model, "", false), "Tolvian-Conf.Marnel5.alt.core\r\nfe\r\n");
    EXPECT_TRUE(model.cfg.empty());
}

TEST(ConfigFile, KsOneFallsBackToKsTwo) {
    ConfigModel model = model_of({{"ks1", ""}, {"ks2", "abc"}});
    // An empty ks1 is written with ks2's value.
    EXPECT_EQ(write_config_text(model, "", false),
              "Tolvian-Conf.Marnel5.alt.core\r\nfe\r\nks2-abc\r\nks1-abc\r\n");
}

TEST(ConfigFile, WritingNeverAddsEntries) {
    ConfigModel model = model_of({{"zona1", "1"}});
    write_config_text(model, "", false);
    write_config_text(model, "", true);
    EXPECT_EQ(model.cfg.size(), 1u);
}

TEST(TemplateFile, LeavesOutProtectedAndBlanksDeviceSpecificValues) {
    ConfigModel model = model_of({{"td", "N2008"},
                                  {"ks1", "k"},
                                  {"ks2", "k"},
                                  {"bc", "4"},
                                  {"vc", "1"},
                                  {"ua1", "123.4"},
                                  {"wa1", "\"x\",1,2"},
                                  {"xxds1", "1"},
                                  {"xxad1", "a.b.c.d"},
                                  {"xxad2", "a.b"},
                                  {"xxcc1", "12.5"},
                                  {"xxmn1", "7"},
                                  {"xxa", "1.2.3"},
                                  {"zona1", "1.0.3"}});
    model.waiting_to_write_cfg = {{"xxad1", "a.b.c.d"}};
    // In template mode the header reads Template with no version, and protected keys (td, ks, bc,
    // vc, ua, wa, xxds) are omitted. A four-part xxad value keeps its first two parts, so
    // "a.b.c.d" becomes "a.b.0.0", while a two-part one is kept as is; xxcc becomes "0.0" and xxmn
    // "0".
    EXPECT_EQ(write_config_text(model, "3.1", true),
              "Tolvian-Template.Marnel5.alt.core\r\n"
              "xxa-1.2.3\r\n"
              "xxad1-a.b.0.0\r\n"
              "xxad2-a.b\r\n"
              "xxcc1-0.0\r\n"
              "xxmn1-0\r\n"
              "zona1-1.0.3\r\n");
    // The blanked values are also stored in the model, while the write queue is left as it was.
    EXPECT_EQ(find_entry(model, "xxad001").value, "a.b.0.0");
    EXPECT_EQ(find_entry(model, "xxcc001").value, "0.0");
    EXPECT_EQ(find_entry(model, "xxmn001").value, "0");
    EXPECT_EQ(model.waiting_to_write_cfg, (WriteQueue{{"xxad1", "a.b.c.d"}}));
}

class SaveAndLoad : public test::ProductDataTest {};

TEST_F(SaveAndLoad, ConfigurationFileReproducesEveryEntry) {
    ConfigModel model;
    std::string modem = "2.5";
    load_config_text(model, modem,
                     "h\r\ntd-N2008\r\nvc-12\r\nbc-9\r\nks1- key one \r\nks2-two\r\n!!-x\r\n"
                     "ws-  spaced  \r\nwa1-\"apn\",u,p\r\nzona1-1.0.3\r\nzona12-2\r\n"
                     "ua1-!79001234567.1\r\nss1-\"Internet\".5\r\nsr1-a\"b\r\nempty-\r\n"
                     "xxad1-10.0.0.1\r\nSV3.0\r\nxxlt1-hidden\r\n",
                     false);
    // Copied before writing so the comparison has its own snapshot of the loaded entries.
    const ConfigMap before = model.cfg;
    const std::string text = write_config_text(model, modem, false);

    ConfigModel reloaded;
    std::string reloaded_modem;
    load_config_text(reloaded, reloaded_modem, text, false);
    ConfigMap expected = before;
    expected.erase("xxlt001");  // never written to a file
    EXPECT_EQ(reloaded.cfg.size(), expected.size());
    for (const auto& [sort_key, entry] : expected) {
        const ConfigEntry got = find_entry(reloaded, sort_key);
        EXPECT_EQ(got.key, entry.key) << sort_key;
        EXPECT_EQ(got.value, entry.value) << sort_key;
    }
    // SV3.0 set the modem to 3.0, the written header carries it back into reloaded_modem, and
    // writing the reloaded model must reproduce the text byte for byte.
    EXPECT_EQ(reloaded_modem, "3.0");
    EXPECT_EQ(write_config_text(reloaded, reloaded_modem, false), text);
}

}  // namespace
}  // namespace korvan
