/*
 * Tests the handling of uploaded ".cry" files. accept_cry_upload checks the layout and stores the
 * body in the global cry_upload, and open_cry_upload decrypts that body with a password into text.
 * The fixture installs a cipher table parsed from eight text rows, clears cry_upload around each
 * test, and collects the lines posted to the error journal. login_challenge_data is checked by
 * opening its result with open_container and the login key.
 */
#include "config/cry_upload.h"

#include <gtest/gtest.h>

#include <string>

#include "config/cipher.h"
#include "config/config_test_support.h"
#include "config/product_data.h"
#include "ui/journal.h"

namespace korvan {
namespace {

class CryUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        const char* rows[8] = {"C462A5B9E8D703F1", "68239A5C1E47BD0F", "B3582FADE174C960",
                               "C821D4F670A53E9B", "7F5A816D093EB42C", "5DF692CAB78143E0",
                               "8E25691CF4B0DA37", "17ED05834FA69CB2"};
        std::string text;
        for (const char* row : rows) {
            text += std::string(row) + "\n";
        }
        ASSERT_TRUE(parse_cipher_table(text, product_data.cipher_table, error));
        // cry_upload is global, so it is cleared to keep an earlier test's upload out.
        cry_upload.clear();
    }
    void TearDown() override { cry_upload.clear(); }
    // A ".cry" file holding `text`, sealed with the file key of `password`.
    std::string cry_file(const std::string& text, const std::string& password) {
        CipherKey key{};
        EXPECT_TRUE(file_key(password, key));
        const std::vector<std::uint8_t> payload(text.begin(), text.end());
        // Pads so that the payload size plus 3 is a multiple of 8: a 43-byte text gives (8 - 46 %
        // 8) % 8 = 2 filler bytes.
        const std::size_t filler = (8 - (payload.size() + 3) % 8) % 8;
        const auto body = seal_container(std::vector<std::uint8_t>(filler, 0x5A), payload, key,
                                         product_data.cipher_table);
        // The accepted layout is a first line ending in LF, then 22 further bytes, then the sealed
        // body.
        return "Encrypted configuration\r\n" + std::string(22, 'H') +
               std::string(body.begin(), body.end());
    }
    std::vector<std::string> errors() { return journal_.lines(); }

  private:
    test::ProductDataGuard guard_;
    test::JournalLines journal_{json_error_journal};
};

TEST_F(CryUpload, AcceptedFileOpensWithItsPassword) {
    const std::string text = "Tolvian-Conf.Marnel5.alt.core\r\nfe\r\nzona1-1\r\n";
    ASSERT_TRUE(accept_cry_upload(cry_file(text, "pw")));
    std::string opened = "unchanged";
    // A failed open leaves the output string untouched.
    EXPECT_FALSE(open_cry_upload("wrong", opened));
    EXPECT_EQ(opened, "unchanged");
    EXPECT_FALSE(open_cry_upload("", opened));
    ASSERT_TRUE(open_cry_upload("pw", opened));
    EXPECT_EQ(opened, text);
    ASSERT_TRUE(open_cry_upload("pwpw", opened));  // the same 32-byte key
    EXPECT_TRUE(errors().empty());
}

TEST_F(CryUpload, WrongLayoutsKeepTheEarlierUpload) {
    ASSERT_TRUE(accept_cry_upload(cry_file("h\r\na-1\r\n", "pw")));
    const std::vector<std::uint8_t> kept = cry_upload;
    // Text without a line end is rejected, and so is a 100-byte body after a correct head; both
    // rejections are logged and the stored upload stays.
    EXPECT_FALSE(accept_cry_upload(std::string(100, 'a')));
    EXPECT_FALSE(accept_cry_upload("x\n" + std::string(22, 'H') + std::string(100, 'b')));
    EXPECT_EQ(cry_upload, kept);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"Wrong format CRY-file", "Wrong format CRY-file"}));
}

TEST_F(CryUpload, EmptyBodyIsAcceptedButNeverOpens) {
    // A bare head is accepted and replaces the upload with an empty body, which no password opens.
    ASSERT_TRUE(accept_cry_upload("x\n" + std::string(22, 'H')));
    EXPECT_TRUE(cry_upload.empty());
    std::string text;
    EXPECT_FALSE(open_cry_upload("pw", text));
}

TEST_F(CryUpload, LoginChallengeOpensWithTheLoginKey) {
    // The challenge is a two-byte prefix, 0x82 0x00, followed by a 16-byte container that
    // login_key opens to 8 bytes; an empty string gives no data.
    const std::vector<std::uint8_t> data = login_challenge_data("1234");
    ASSERT_EQ(data.size(), 18u);
    EXPECT_EQ(data[0], 0x82);
    EXPECT_EQ(data[1], 0x00);
    std::vector<std::uint8_t> payload;
    EXPECT_TRUE(open_container(std::vector<std::uint8_t>(data.begin() + 2, data.end()),
                               login_key("1234"), product_data.cipher_table, payload));
    EXPECT_EQ(payload.size(), 8u);
    EXPECT_TRUE(login_challenge_data("").empty());
}

}  // namespace
}  // namespace korvan
