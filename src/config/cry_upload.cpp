/*
 * Accepts an encrypted configuration upload into a buffer, decrypts such a body with a
 * password-derived file key, and builds the sealed login challenge. accept_cry_upload must fill
 * the buffer before open_cry_upload has anything to open.
 */
#include "config/cry_upload.h"

#include "config/cipher.h"
#include "config/crc16.h"
#include "config/product_data.h"
#include "platform/random.h"
#include "ui/journal.h"

namespace korvan {

std::vector<std::uint8_t> cry_upload;

bool accept_cry_upload(std::string_view file) {
    const std::size_t body = check_cry_layout(file);
    // check_cry_layout gives the body's start offset, or 0 for a bad layout. The body must be
    // whole 8-byte blocks, so a 40-byte file whose body starts at 8 passes with 32 bytes.
    if (body == 0 || (file.size() - body) % 8 != 0) {
        json_error("Wrong format CRY-file");
        return false;
    }
    cry_upload.assign(file.begin() + static_cast<std::ptrdiff_t>(body), file.end());
    return true;
}

bool open_cry_body(const std::vector<std::uint8_t>& body, std::string_view password,
                   std::string& text) {
    CipherKey key{};
    if (body.empty() || !file_key(password, key)) {
        return false;
    }
    std::vector<std::uint8_t> payload;
    if (!open_container(body, key, product_data.cipher_table, payload)) {
        return false;
    }
    text.assign(payload.begin(), payload.end());
    return true;
}

bool open_cry_upload(std::string_view password, std::string& text) {
    return open_cry_body(cry_upload, password, text);
}

std::vector<std::uint8_t> login_challenge_data(std::string_view password) {
    if (password.empty()) {
        return {};
    }
    std::uint8_t challenge[10];
    if (!platform::fill_random(challenge, 8)) {
        return {};
    }
    const std::uint16_t crc = crc16_modbus(challenge, 8);
    // The CRC of the 8 random bytes is appended high byte first, making the 10 bytes that are
    // sealed. Only a sealed result of exactly 16 bytes is used.
    challenge[8] = static_cast<std::uint8_t>(crc >> 8);
    challenge[9] = static_cast<std::uint8_t>(crc & 0xFF);
    const std::vector<std::uint8_t> sealed =
        seal_login_challenge(challenge, login_key(password), product_data.cipher_table);
    if (sealed.size() != 16) {
        return {};
    }
    std::vector<std::uint8_t> data = {0x82, 0x00};
    data.insert(data.end(), sealed.begin(), sealed.end());
    return data;
}

}  // namespace korvan
