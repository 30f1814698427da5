/*
 * Checks that load_template and load_cipher_table read the shipped device templates and cipher
 * table from a directory, and how each one fails when a file is missing or malformed. A loaded
 * table is proven by a Harness device accepting a login sealed with it. A shipped template is
 * proven by the configuration the device sends back.
 */
#include "devsim/workdir_files.h"

#include <gtest/gtest.h>

#include <string>

#include "device_harness.h"
#include "support/test_support.h"

namespace korvan::devsim {
namespace {

TEST(LoadTemplate, DefaultTypeComesFromTheShippedTemplates) {
    SimOptions options;
    std::string error;
    // With no type set, the default template is loaded, and its td value is kDefaultType.
    ASSERT_TRUE(load_template(KORVAN_SOURCE_DIR, options, error)) << error;
    std::string type;
    ASSERT_TRUE(DeviceConfig::from_template(options.template_text).value("td", type));
    EXPECT_EQ(type, kDefaultType);
}

TEST(LoadTemplate, NamedTypeIsLookedUpUpperCased) {
    SimOptions options;
    // Given in lower case, the type still finds the upper-case template, whose td reads C1002.
    options.device.type = "c1002";
    std::string error;
    ASSERT_TRUE(load_template(KORVAN_SOURCE_DIR, options, error)) << error;
    std::string type;
    ASSERT_TRUE(DeviceConfig::from_template(options.template_text).value("td", type));
    EXPECT_EQ(type, "C1002");
}

TEST(LoadTemplate, MissingNamedTemplateFailsAndMissingDefaultKeepsBuiltIn) {
    korvan::test::TempDir dir;
    SimOptions options;
    std::string error;
    // An empty directory with no type set still succeeds and leaves template_text empty, so the
    // built-in configuration stays in use.
    EXPECT_TRUE(load_template(dir.path(), options, error));
    EXPECT_TRUE(options.template_text.empty());
    options.device.type = "X1";
    EXPECT_FALSE(load_template(dir.path(), options, error));
    // A named type with no file fails, and the error names the devs/X1.ini path that was looked
    // for.
    EXPECT_NE(error.find("/devs/X1.ini"), std::string::npos);
}

TEST(LoadCipherTable, ShippedTableOpensALoginSealedWithIt) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(load_cipher_table(KORVAN_SOURCE_DIR, options, error)) << error;
    DeviceSettings settings = test::quiet_settings();
    settings.require_login = true;
    settings.cipher_table = options.device.cipher_table;
    test::Harness h(settings);
    // A login sealed with test_table gets a reply other than the plain receipt, while the loaded
    // table's seal gets ~0005A and logs in. This shows the two tables differ and that the loaded
    // one is the one used.
    EXPECT_EQ(h.send_frame('B', test::login_payload("123456", test::test_table())), "~0007AN3\x7f");
    EXPECT_EQ(h.send_frame('B', test::login_payload("123456", settings.cipher_table)),
              "~0005A\x7f");
    EXPECT_TRUE(h.device.logged_in());
}

TEST(LoadCipherTable, MissingOrMalformedTableFails) {
    korvan::test::TempDir dir;
    SimOptions options;
    std::string error;
    EXPECT_FALSE(load_cipher_table(dir.path(), options, error));
    // A data/cipher_table.txt that does not parse as a table also fails, and the error names the
    // file.
    dir.write("data/cipher_table.txt", "not a table\n");
    EXPECT_FALSE(load_cipher_table(dir.path(), options, error));
    EXPECT_NE(error.find("cipher_table.txt"), std::string::npos);
}

TEST(ShippedTemplate, ReadsBackAsRangesWithVersionAndEnd) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(load_template(KORVAN_SOURCE_DIR, options, error));
    test::Harness h(test::quiet_settings(), options.template_text);
    std::string lines;
    // substr(5) drops the 4-digit length and the type byte of each answer packet, so only the
    // configuration lines are joined.
    for (const std::string& p : h.drain(h.send_frame('F', "CF-11"))) {
        lines += p.substr(5);
    }
    EXPECT_EQ(lines.rfind("bc-", 0), 0u);
    EXPECT_NE(lines.find("\r\nSV2.10\r\n"), std::string::npos);
    EXPECT_NE(lines.find("\r\ntd-N2016\r\n"), std::string::npos);
    EXPECT_NE(lines.find(":16-0.1.0\r\n"), std::string::npos);  // zones 2..16 folded
    EXPECT_EQ(lines.substr(lines.size() - 6), "ec-1\r\n");
}

}  // namespace
}  // namespace korvan::devsim
