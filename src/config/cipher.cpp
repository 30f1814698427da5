/*
 * Implements a 64-bit block cipher with 32 rounds, and the sealed containers built on it.
 * key_words turns a 32-byte key into eight little-endian words. encrypt_block and decrypt_block
 * pass those words to run_rounds in opposite orders. Sealing lays out the filler, the payload, the
 * CRC and a filler-length trailer, chains the bytes, then encrypts each 8-byte block.
 * open_container decrypts first, unchains second and then checks the CRC. No state is kept between
 * calls.
 */
#include "config/cipher.h"

#include <bit>

#include "config/crc16.h"
#include "platform/random.h"

namespace korvan {

namespace {

constexpr std::size_t kBlock = 8;
// The largest filler a container may carry; open_container rejects any trailer value above it.
constexpr std::size_t kMaxFiller = 8;
// The width of the ".cry" header field that check_cry_layout skips after the first line.
constexpr std::size_t kCryHeaderField = 22;

// For example, bytes 01 02 03 04 give 0x04030201.
std::uint32_t load_le(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void store_le(std::uint32_t value, std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Nibble i (bits 4i..4i+3) goes through table row i. Each entry is masked to 4 bits, so a table
// byte above 15 cannot spill into the next nibble. The joined result is then rotated left by 11.
std::uint32_t round_function(std::uint32_t value, const SubstitutionTable& table) {
    std::uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t nibble = (value >> (4 * i)) & 0xF;
        out |= static_cast<std::uint32_t>(table[i][nibble] & 0xF) << (4 * i);
    }
    return std::rotl(out, 11);
}

// Runs the 32 rounds in the given key-word order, then exchanges the halves.
void run_rounds(std::uint8_t* block, const KeyWords& key, const SubstitutionTable& table,
                const std::array<std::uint8_t, 32>& order) {
    std::uint32_t n1 = load_le(block);
    std::uint32_t n2 = load_le(block + 4);
    for (std::uint8_t k : order) {
        // N1 plus the key word wraps modulo 2^32 as unsigned arithmetic; the result is mixed into
        // N2, and then the halves swap.
        const std::uint32_t x = round_function(n1 + key[k], table) ^ n2;
        n2 = n1;
        n1 = x;
    }
    // The halves are stored crossed, which undoes the swap of the last round. Without it, running
    // the reversed key order would not invert the encryption.
    store_le(n2, block);
    store_le(n1, block + 4);
}

// Key words K0..K7 ascending three times, then once descending.
constexpr std::array<std::uint8_t, 32> kEncryptOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
// The exact reverse of kEncryptOrder, which, together with the crossed store, makes decrypt_block
// the inverse of encrypt_block.
constexpr std::array<std::uint8_t, 32> kDecryptOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

}  // namespace

// Word i is key bytes 4i..4i+3 read little-endian.
KeyWords key_words(const CipherKey& key) {
    KeyWords words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = load_le(key.data() + 4 * i);
    }
    return words;
}

void encrypt_block(std::uint8_t* block, const KeyWords& key, const SubstitutionTable& table) {
    run_rounds(block, key, table, kEncryptOrder);
}

void decrypt_block(std::uint8_t* block, const KeyWords& key, const SubstitutionTable& table) {
    run_rounds(block, key, table, kDecryptOrder);
}

// The loop runs upward, so each step uses the byte before it in its already chained form. With
// bytes 01 03, byte 1 becomes rotl(03^01, 1) = 04. A length of 0 or 1 changes nothing.
void chain_bytes(std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 1; i < length; ++i) {
        bytes[i] = std::rotl(static_cast<std::uint8_t>(bytes[i] ^ bytes[i - 1]), 1);
    }
}

void unchain_bytes(std::uint8_t* bytes, std::size_t length) {
    // The loop must run downward, because byte i needs byte i-1 still chained. Continuing the
    // example, 04 becomes 01 ^ rotr(04, 1) = 03. The `i-- > 1` test also leaves a length of 0
    // untouched.
    for (std::size_t i = length; i-- > 1;) {
        bytes[i] = static_cast<std::uint8_t>(bytes[i - 1] ^ std::rotr(bytes[i], 1));
    }
}

CipherKey login_key(std::string_view password) {
    CipherKey key;
    // Bytes past the password keep 0x0D, so a 3-byte password gives three password bytes followed
    // by 29 bytes of 0x0D.
    key.fill(0x0D);
    for (std::size_t i = 0; i < key.size() && i < password.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(password[i]);
    }
    return key;
}

bool file_key(std::string_view password, CipherKey& key) {
    // This check must come first, because the modulo below would otherwise divide by zero.
    if (password.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        // For example, "abc" becomes abcabc... up to 32 bytes.
        key[i] = static_cast<std::uint8_t>(password[i % password.size()]);
    }
    return true;
}

std::vector<std::uint8_t> seal_container(const std::vector<std::uint8_t>& filler,
                                         const std::vector<std::uint8_t>& payload,
                                         const CipherKey& key, const SubstitutionTable& table) {
    // Adds three bytes for the two CRC bytes and the trailer. For example, 5 filler bytes and 8
    // payload bytes give 16, which is two blocks.
    const std::size_t total = filler.size() + payload.size() + 3;
    if (filler.size() > kMaxFiller || total % kBlock != 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes(filler);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The CRC covers the payload alone, not the filler, which is the same range open_container
    // checks.
    const std::uint16_t crc = crc16_modbus(payload.data(), payload.size());
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    // The trailer lets open_container find where the payload starts.
    bytes.push_back(static_cast<std::uint8_t>(filler.size()));
    // Chaining comes before encryption, so a change in one byte spreads into every later byte.
    chain_bytes(bytes.data(), bytes.size());
    const KeyWords words = key_words(key);
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        encrypt_block(bytes.data() + at, words, table);
    }
    return bytes;
}

std::vector<std::uint8_t> seal_login_challenge(const std::uint8_t* payload_and_check,
                                               const CipherKey& key,
                                               const SubstitutionTable& table) {
    // 5 filler bytes, 10 given bytes and 1 trailer byte fill exactly two blocks.
    constexpr std::size_t kFiller = 5;
    std::uint8_t bytes[16];
    if (!platform::fill_random(bytes, kFiller)) {
        return {};
    }
    for (std::size_t i = 0; i < 10; ++i) {
        bytes[kFiller + i] = payload_and_check[i];
    }
    bytes[15] = kFiller;
    chain_bytes(bytes, sizeof bytes);
    const KeyWords words = key_words(key);
    encrypt_block(bytes, words, table);
    encrypt_block(bytes + kBlock, words, table);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof bytes);
}

// `bytes` is a by-value parameter and is decrypted in place.
bool open_container(std::vector<std::uint8_t> bytes, const CipherKey& key,
                    const SubstitutionTable& table, std::vector<std::uint8_t>& payload) {
    const std::size_t n = bytes.size();
    // An empty input or a partial block cannot be a sealed container.
    if (n == 0 || n % kBlock != 0) {
        return false;
    }
    const KeyWords words = key_words(key);
    for (std::size_t at = 0; at < n; at += kBlock) {
        decrypt_block(bytes.data() + at, words, table);
    }
    // Unchaining follows decryption, which is the reverse of the sealing order.
    unchain_bytes(bytes.data(), n);
    // Only the low four bits of the trailer are read, giving 0..15; a value above 8 is rejected
    // next.
    const std::size_t filler = bytes[n - 1] & 0x0F;
    // The container needs the filler, at least one payload byte, two CRC bytes and the trailer.
    // For example, n = 8 with filler 5 needs 9 bytes and fails.
    if (filler > kMaxFiller || n < filler + 1 + 3) {
        return false;
    }
    // For example, n = 16 with filler 5 gives a payload of 8 bytes.
    const std::size_t length = n - filler - 1 - 2;
    const std::uint8_t* data = bytes.data() + filler;
    const std::uint16_t crc = crc16_modbus(data, length);
    // The CRC is stored high byte first after the payload. A wrong key or table produces noise
    // here, and the comparison fails.
    if (data[length] != (crc >> 8) || data[length + 1] != (crc & 0xFF)) {
        return false;
    }
    // `payload` is assigned only on success; every failure returns before this line.
    payload.assign(data, data + length);
    return true;
}

std::size_t check_cry_layout(std::string_view file) {
    // The skip loop below passes the whole run of CR and LF bytes, so CRLF, a bare LF or blank
    // lines all end the first line.
    std::size_t at = file.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return 0;
    }
    while (at < file.size() && (file[at] == '\r' || file[at] == '\n')) {
        ++at;
    }
    // For example, a 10-byte first line plus CRLF gives 12 + 22 = 34. A file shorter than 34 bytes
    // returns 0.
    at += kCryHeaderField;
    return file.size() < at ? 0 : at;
}

}  // namespace korvan
