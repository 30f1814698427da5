// The block cipher shared with the devices and with encrypted configuration
// files: 64-bit blocks, a 256-bit key, 32 rounds over eight 4-bit substitution
// boxes, used in simple replacement mode, plus the byte chaining and the sealed
// container (filler, payload, CRC, trailer) built on it.
//
// Everything here is pure and takes the substitution table explicitly, so the
// stand-in device and tests can use it with any table; the product's own table
// is loaded at start (config/product_data.h). Callable from any thread.
//
// Byte order: key words K0..K7 are the key bytes read as little-endian 32-bit
// words; a block's halves N1 (bytes 0-3) and N2 (bytes 4-7) are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvan {

// Row 0 substitutes the lowest 4 bits of the round value, row 7 the highest;
// row[i] is the output for input i.
using SubstitutionTable = std::array<std::array<std::uint8_t, 16>, 8>;
using CipherKey = std::array<std::uint8_t, 32>;
using KeyWords = std::array<std::uint32_t, 8>;

KeyWords key_words(const CipherKey& key);

// One 8-byte block, changed in place.
void encrypt_block(std::uint8_t* block, const KeyWords& key, const SubstitutionTable& table);
void decrypt_block(std::uint8_t* block, const KeyWords& key, const SubstitutionTable& table);

// Sealing: byte i (1..n-1, upwards) = rotl1(byte i XOR sealed byte i-1).
// Opening undoes it from the end. Byte 0 never changes.
void chain_bytes(std::uint8_t* bytes, std::size_t length);
void unchain_bytes(std::uint8_t* bytes, std::size_t length);

// Key for the device login: the password's bytes, then 0x0D up to 32 bytes
// (a longer password is cut to 32).
CipherKey login_key(std::string_view password);

// Key for an encrypted file: the password repeated to 32 bytes. An empty
// password forms no key: false.
bool file_key(std::string_view password, CipherKey& key);

// Encrypts the container made of `filler` (at most 8 bytes), `payload`, the
// payload's CRC-16/MODBUS (high byte first) and the trailer (filler length).
// The total must come to a multiple of 8; otherwise nothing is sealed (empty
// result).
std::vector<std::uint8_t> seal_container(const std::vector<std::uint8_t>& filler,
                                         const std::vector<std::uint8_t>& payload,
                                         const CipherKey& key, const SubstitutionTable& table);

// The login challenge: `payload_and_check` is 8 random bytes and their CRC (high
// byte first); 5 filler bytes come from the system's secure random source.
// Returns the 16 encrypted bytes, or nothing when the random source fails.
std::vector<std::uint8_t> seal_login_challenge(const std::uint8_t* payload_and_check,
                                               const CipherKey& key,
                                               const SubstitutionTable& table);

// Decrypts and checks a sealed container. False for a length that is not a
// non-zero multiple of 8, a filler length above 8, a payload shorter than one
// byte or a CRC mismatch (a wrong key fails here).
bool open_container(std::vector<std::uint8_t> bytes, const CipherKey& key,
                    const SubstitutionTable& table, std::vector<std::uint8_t>& payload);

// Where the encrypted body of a ".cry" file starts: after the first line, the
// CR and LF bytes that end it and a 22-byte header field. 0 for a file without a
// line break or too short to hold that much.
std::size_t check_cry_layout(std::string_view file);

}  // namespace korvan
