/*
 * Tests load_product_data on the shipped data folder and on temporary folders. It also tests the
 * three text parsers the loader uses: model table rows, named model sets and the eight-row cipher
 * table. The fixture reads error lines from pk7_error_journal. Parser tests check both the
 * returned flag and what is left in the output after a failure.
 */
#include "config/product_data.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_test_support.h"
#include "support/test_support.h"

namespace korvan {
namespace {

class ProductDataFiles : public ::testing::Test {
  protected:
    // Joins journal lines with newlines, so a test can search for one message or expect an empty
    // string when nothing was reported.
    std::string journal_text() {
        std::string text;
        for (const std::string& line : journal_.lines()) {
            text += line + "\n";
        }
        return text;
    }

  private:
    test::ProductDataGuard guard_;
    test::JournalLines journal_{pk7_error_journal};
};

TEST_F(ProductDataFiles, ShippedDataLoads) {
    ASSERT_TRUE(load_product_data(std::string(KORVAN_SOURCE_DIR) + "/data"));
    EXPECT_FALSE(product_data.model_table.empty());
    EXPECT_TRUE(product_data.cipher_table_loaded);
    EXPECT_EQ(product_data.cipher_table[0][0], 0xC);
    EXPECT_EQ(product_data.cipher_table[7][15], 0x2);
    EXPECT_FALSE(product_data.model_id_key.empty());
    EXPECT_EQ(journal_text(), "");
}

// Only models.txt exists. Loading reports failure but keeps the table it could read, and it names
// each missing file, the first one with its full path.
TEST_F(ProductDataFiles, MissingFilesAreReportedAndLeaveEmptyData) {
    test::TempDir dir;
    dir.write("models.txt", "0 A1000 0x1\n");
    EXPECT_FALSE(load_product_data(dir.path()));
    EXPECT_EQ(product_data.model_table.size(), 1u);
    EXPECT_FALSE(product_data.cipher_table_loaded);
    const std::string journal = journal_text();
    EXPECT_NE(journal.find("product data: cannot read " + dir.path() + "/model_sets.txt"),
              std::string::npos);
    EXPECT_NE(journal.find("cipher_table.txt"), std::string::npos);
}

// The third line has two columns. A failing file leaves the table empty rather than keeping the
// row that parsed. The comment line still counts toward the reported line number.
TEST_F(ProductDataFiles, MalformedFileIsReportedWithItsLine) {
    test::TempDir dir;
    dir.write("models.txt", "# comment\n0 A1000 0x1\n1 B2000\n");
    load_product_data(dir.path());
    EXPECT_TRUE(product_data.model_table.empty());
    EXPECT_NE(journal_text().find("models.txt line 3: expected <id> <model> <features>"),
              std::string::npos);
}

struct TableCase {
    const char* name;
    std::string text;
    bool ok;
};

class ModelTableText : public ::testing::TestWithParam<TableCase> {};

TEST_P(ModelTableText, AcceptsOnlyWellFormedRows) {
    std::vector<ModelRecord> table;
    std::string error;
    EXPECT_EQ(parse_model_table(GetParam().text, table, error), GetParam().ok) << error;
    // After a failure the table must be empty. After success it holds rows only when the text
    // contains an 'A', so "Empty" parses to nothing.
    EXPECT_EQ(table.empty(), !GetParam().ok || GetParam().text.find('A') == std::string::npos);
}

// FeaturesTooLong has nine hex digits, more than 32 bits hold. HexAndDecimal shows that CRLF
// endings and decimal features are accepted.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModelTableText,
    ::testing::Values(TableCase{"HexAndDecimal", "0 A1000 0x00031104\r\n1 A1000_X 4096\n", true},
                      TableCase{"CommentsAndBlanks", "# x\n\n   \n0 A1 1 # trailing\n", true},
                      TableCase{"Empty", "", true}, TableCase{"MissingColumn", "0 A1000\n", false},
                      TableCase{"ExtraColumn", "0 A1000 1 2\n", false},
                      TableCase{"IdNotNumber", "x A1000 1\n", false},
                      TableCase{"FeaturesTooLong", "0 A1000 0x123456789\n", false},
                      TableCase{"FeaturesNotHex", "0 A1000 0xZZ\n", false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(ModelSetsText, ReadsEverySet) {
    ProductData data;
    std::string error;
    ASSERT_TRUE(
        parse_model_sets("version51 A1\nversion51 B2\nzone_version A1\nexempt_all 100\n"
                         "exempt_ks 406\nmodel_id_key hwid\nfeature_flag hwz 0x1000\n",
                         data, error))
        << error;
    EXPECT_EQ(data.version51_models, (std::vector<std::string>{"A1", "B2"}));
    EXPECT_EQ(data.zone_version_models, (std::vector<std::string>{"A1"}));
    EXPECT_EQ(data.exempt_all_triples, (std::vector<std::string>{"100"}));
    EXPECT_EQ(data.exempt_ks_triples, (std::vector<std::string>{"406"}));
    EXPECT_EQ(data.model_id_key, "hwid");
    ASSERT_EQ(data.feature_flags.size(), 1u);
    EXPECT_EQ(data.feature_flags[0].mask, 0x1000u);
}

// Both failing calls leave data untouched, although the first line alone would have added A1.
// Errors number lines from 1.
TEST(ModelSetsText, RefusesUnknownSetsAndBadTriples) {
    ProductData data;
    data.version51_models = {"kept"};
    std::string error;
    EXPECT_FALSE(parse_model_sets("version51 A1\nexempt_all 10\n", data, error));
    EXPECT_EQ(error, "line 2: expected three digits");
    EXPECT_FALSE(parse_model_sets("colour red\n", data, error));
    EXPECT_FALSE(parse_model_sets("feature_flag hwz\n", data, error));
    EXPECT_EQ(data.version51_models, (std::vector<std::string>{"kept"}));
}

TEST(CipherTableText, NeedsEightPermutationRows) {
    const std::string good =
        "C462A5B9E8D703F1\n68239A5C1E47BD0F\nB3582FADE174C960\nC821D4F670A53E9B\n"
        "7F5A816D093EB42C\n5DF692CAB78143E0\n8E25691CF4B0DA37\n17ed05834fa69cb2\n";
    SubstitutionTable table{};
    std::string error;
    ASSERT_TRUE(parse_cipher_table(good, table, error)) << error;
    EXPECT_EQ(table[7][1], 7);
    // Dropping the last 17 characters, one 16-digit row and its newline, leaves seven rows. A
    // ninth row fails too. The last good row is lowercase, so hex digits may be either case.
    EXPECT_FALSE(parse_cipher_table(good.substr(0, good.size() - 17), table, error));
    EXPECT_EQ(error, "expected 8 rows, found 7");
    EXPECT_FALSE(parse_cipher_table(good + "0123456789ABCDEF\n", table, error));
    std::string repeated = good;
    // Writes a 'C' into the first row, which already holds one, so that row repeats a digit.
    repeated[1] = 'C';
    EXPECT_FALSE(parse_cipher_table(repeated, table, error));
    EXPECT_EQ(error, "line 1: row is not a permutation of 0..F");
}

}  // namespace
}  // namespace korvan
