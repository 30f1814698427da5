/*
 * Tests the configuration cipher layer against fixed data: block encryption and decryption with a
 * known answer, the CRC-16/MODBUS check value, byte chaining, the keys made from passwords, and
 * sealed containers. Each container test either seals and opens again, or builds the plain bytes
 * by hand, so that opening meets a chosen trailer, check or length. The last suite checks where
 * check_cry_layout finds the body of a file. Every test uses the same substitution table, built by
 * test_table, and most use the key from test_key.
 */
#include "config/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/crc16.h"

namespace korvan {
namespace {

// Reads two hex digits per byte. An odd last digit is dropped because the loop needs i + 1 < size,
// and a non-hex pair makes std::stoi throw.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

SubstitutionTable test_table() {
    const char* rows[8] = {"C462A5B9E8D703F1", "68239A5C1E47BD0F", "B3582FADE174C960",
                           "C821D4F670A53E9B", "7F5A816D093EB42C", "5DF692CAB78143E0",
                           "8E25691CF4B0DA37", "17ED05834FA69CB2"};
    SubstitutionTable table{};
    // Each of the eight rows gives sixteen entries, one per hex digit, so each entry holds a value
    // from 0 to 15.
    for (int r = 0; r < 8; ++r) {
        for (int i = 0; i < 16; ++i) {
            table[r][i] =
                static_cast<std::uint8_t>(std::stoi(std::string(1, rows[r][i]), nullptr, 16));
        }
    }
    return table;
}

CipherKey test_key() {
    const auto bytes = from_hex("ccddeeff8899aabb4455667700112233f3f2f1f0f7f6f5f4fbfaf9f8fffefdfc");
    CipherKey key{};
    // Copies from the start of the key; the hex string is 64 digits, which gives 32 bytes.
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

TEST(BlockCipher, EncryptsKnownAnswer) {
    auto block = from_hex("1032547698badcfe");
    encrypt_block(block.data(), key_words(test_key()), test_table());
    EXPECT_EQ(block, from_hex("3dcad8c2e501e94e"));
}

TEST(BlockCipher, DecryptsKnownAnswer) {
    // Uses the ciphertext from EncryptsKnownAnswer, so the two tests together check that
    // decrypt_block undoes encrypt_block.
    auto block = from_hex("3dcad8c2e501e94e");
    decrypt_block(block.data(), key_words(test_key()), test_table());
    EXPECT_EQ(block, from_hex("1032547698badcfe"));
}

TEST(Crc16Modbus, MatchesCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(crc16_modbus(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
              0x4B37);
    // With no bytes the result is the initial value 0xFFFF, so a null pointer with length zero
    // must be accepted.
    EXPECT_EQ(crc16_modbus(nullptr, 0), 0xFFFF);
}

TEST(ByteChaining, UnchainRestoresEveryLength) {
    // Lengths 0 to 19 cover empty input, a single byte, whole 8-byte blocks and partial ones.
    for (std::size_t n = 0; n < 20; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (std::size_t i = 0; i < n; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
        }
        auto chained = bytes;
        chain_bytes(chained.data(), n);
        if (n > 0) {
            EXPECT_EQ(chained[0], bytes[0]);
        }
        if (n > 1) {
            // Worked example: bytes[0] = 5 and bytes[1] = 42. 42 ^ 5 = 47 (00101111), and rotating
            // left by one gives 01011110 = 94. Only the first two bytes are checked against a
            // formula; the rest are checked through the round trip.
            EXPECT_EQ(chained[1], static_cast<std::uint8_t>(std::rotl(
                                      static_cast<std::uint8_t>(bytes[1] ^ bytes[0]), 1)));
        }
        unchain_bytes(chained.data(), n);
        EXPECT_EQ(chained, bytes);
    }
}

TEST(PasswordKeys, LoginKeyFillsWithCarriageReturns) {
    const CipherKey key = login_key("abc");
    EXPECT_EQ(key[0], 'a');
    EXPECT_EQ(key[2], 'c');
    EXPECT_EQ(key[3], 0x0D);
    EXPECT_EQ(key[31], 0x0D);
    // Padding is carriage returns up to 32 bytes, so trailing carriage returns in the password
    // change nothing. Passwords longer than 32 bytes are cut, so 40 'x' equals 32 'x'.
    EXPECT_EQ(login_key("abc"), login_key("abc\r\r\r"));
    EXPECT_EQ(login_key(std::string(32, 'x')), login_key(std::string(40, 'x')));
}

TEST(PasswordKeys, FileKeyRepeatsPassword) {
    CipherKey two{};
    CipherKey four{};
    ASSERT_TRUE(file_key("ab", two));
    ASSERT_TRUE(file_key("abab", four));
    EXPECT_EQ(two, four);
    // The password repeats to fill 32 bytes: "ab" gives abab..., and index 31 is odd, so it holds
    // 'b'. "abab" fills the same way.
    EXPECT_EQ(two[31], 'b');
    CipherKey longer{};
    ASSERT_TRUE(file_key(std::string(32, 'q') + "zz", longer));
    // With 34 bytes only the first 32 are used, and they are all 'q'.
    EXPECT_EQ(longer[31], 'q');
}

TEST(PasswordKeys, EmptyFilePasswordFormsNoKey) {
    CipherKey key{};
    EXPECT_FALSE(file_key("", key));
}

TEST(SealedContainer, LoginChallengeOpensToItsRandomBytes) {
    std::vector<std::uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint16_t crc = crc16_modbus(ten.data(), ten.size());
    // The check is appended high byte first, making the ten bytes that seal_login_challenge reads.
    ten.push_back(static_cast<std::uint8_t>(crc >> 8));
    ten.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    const CipherKey key = login_key("1234");
    const auto sealed = seal_login_challenge(ten.data(), key, test_table());
    // Ten bytes seal into two 8-byte blocks; opening yields only the eight random bytes, without
    // the check.
    ASSERT_EQ(sealed.size(), 16u);
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(open_container(sealed, key, test_table(), payload));
    EXPECT_EQ(payload, std::vector<std::uint8_t>(ten.begin(), ten.begin() + 8));
    // The same container under another password's key must fail the check.
    EXPECT_FALSE(open_container(sealed, login_key("4321"), test_table(), payload));
}

TEST(SealedContainer, RoundTripsFileBodies) {
    CipherKey key{};
    ASSERT_TRUE(file_key("secret", key));
    const std::string text = "Tolvian-Conf\r\nzona1-1\r\n";
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    // The 3 stands for two check bytes and one trailer byte. The text is 23 bytes: (23 + 3) % 8 =
    // 2, so the filler is 6 bytes and the total is 32, four whole blocks.
    const std::size_t filler_length = (8 - (payload.size() + 3) % 8) % 8;
    const auto sealed =
        seal_container(std::vector<std::uint8_t>(filler_length, 0xA5), payload, key, test_table());
    ASSERT_EQ(sealed.size() % 8, 0u);
    ASSERT_FALSE(sealed.empty());
    std::vector<std::uint8_t> opened;
    ASSERT_TRUE(open_container(sealed, key, test_table(), opened));
    EXPECT_EQ(opened, payload);
}

TEST(SealedContainer, SealRefusesTotalsThatAreNotWholeBlocks) {
    // 0 + 2 + 3 = 5 and 9 + 0 + 3 = 12 are not multiples of 8, so nothing is sealed.
    EXPECT_TRUE(seal_container({}, {1, 2}, test_key(), test_table()).empty());
    EXPECT_TRUE(seal_container(std::vector<std::uint8_t>(9), {}, test_key(), test_table()).empty());
}

// Builds a container from plain bytes (chained and encrypted) so that a
// malformed trailer or check can be given.
std::vector<std::uint8_t> encrypt_raw(std::vector<std::uint8_t> plain) {
    chain_bytes(plain.data(), plain.size());
    const KeyWords words = key_words(test_key());
    // Only whole 8-byte blocks are encrypted; a shorter tail, like the five bytes of
    // NotWholeBlocks, is left chained but not encrypted.
    for (std::size_t at = 0; at + 8 <= plain.size(); at += 8) {
        encrypt_block(plain.data() + at, words, test_table());
    }
    return plain;
}

struct OpenCase {
    const char* name;
    std::vector<std::uint8_t> plain;
    bool opens;
};

class OpenContainer : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenContainer, ChecksTrailerLengthAndCrc) {
    std::vector<std::uint8_t> payload;
    EXPECT_EQ(open_container(encrypt_raw(GetParam().plain), test_key(), test_table(), payload),
              GetParam().opens);
}

// Lays out filler, data, the check of the data only (high byte first) and one trailer byte, which
// is the order open_container expects.
std::vector<std::uint8_t> with_crc(std::vector<std::uint8_t> filler, std::vector<std::uint8_t> data,
                                   std::uint8_t trailer) {
    const std::uint16_t crc = crc16_modbus(data.data(), data.size());
    filler.insert(filler.end(), data.begin(), data.end());
    filler.push_back(static_cast<std::uint8_t>(crc >> 8));
    filler.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    filler.push_back(trailer);
    return filler;
}

// The check written low byte first.
std::vector<std::uint8_t> swapped_crc() {
    auto plain = with_crc({9, 9, 9, 9}, {1}, 0x04);
    // With four filler bytes and one data byte, indices 5 and 6 are the two check bytes.
    std::swap(plain[5], plain[6]);
    return plain;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenContainer,
    ::testing::Values(OpenCase{"Good", with_crc({9, 9, 9, 9}, {1}, 0x04), true},
                      OpenCase{"HighTrailerBitsIgnored", with_crc({9, 9, 9, 9}, {1}, 0xF4), true},
                      OpenCase{"FillerOfNine",
                               with_crc({}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 0x09),
                               false},
                      OpenCase{"EmptyPayload", with_crc({9, 9, 9, 9, 9}, {}, 0x05), false},
                      OpenCase{"CrcBytesSwapped", swapped_crc(), false},
                      OpenCase{"NotWholeBlocks", {1, 2, 3, 4, 5}, false},
                      OpenCase{"Empty", {}, false}),
    [](const auto& c) { return std::string(c.param.name); });

struct LayoutCase {
    const char* name;
    std::string file;
    std::size_t offset;
};

class CryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CryLayout, FindsBodyAfterLineBreaksAndHeaderField) {
    EXPECT_EQ(check_cry_layout(GetParam().file), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CryLayout,
    ::testing::Values(LayoutCase{"NoLineBreak", std::string(100, 'a'), 0},
                      LayoutCase{"CrLf", "ab\r\n" + std::string(22, 'h') + "BODYBODY", 26},
                      LayoutCase{"SeveralBreaks", "ab\n\r\n\n" + std::string(30, 'h'), 28},
                      LayoutCase{"EmptyBody", "ab\n" + std::string(22, 'h'), 25},
                      LayoutCase{"TooShort", "ab\n" + std::string(21, 'h'), 0},
                      LayoutCase{"EmptyFile", "", 0}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace korvan
