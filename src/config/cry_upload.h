// Encrypted configuration files and the device login challenge, using the
// product's substitution table (config/product_data.h).
//
// The upload buffer holds the encrypted body of the last accepted ".cry" upload
// until its password arrives. Both the upload and the password query run on the
// server thread, which alone touches the buffer, so it has no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

extern std::vector<std::uint8_t> cry_upload;

// Checks the file's layout and that its body is whole blocks; on success the
// body replaces the upload buffer. On failure posts "Wrong format CRY-file" to
// the web error journal and leaves the buffer as it was. The caller sets the
// device status to 11 on success.
bool accept_cry_upload(std::string_view file);

// Decrypts the upload buffer with the file key of `password` and returns the
// configuration text in `text`. False for an empty buffer, an empty password or
// a failed check (wrong password); `text` is then unchanged.
bool open_cry_upload(std::string_view password, std::string& text);
// The same for an explicit encrypted body.
bool open_cry_body(const std::vector<std::uint8_t>& body, std::string_view password,
                   std::string& text);

// The 18 data bytes of a login packet for `password`: 0x82, 0x00 and the
// sealed challenge of 8 random bytes. Empty for an empty password or when the
// random source fails (then no packet is built).
std::vector<std::uint8_t> login_challenge_data(std::string_view password);

}  // namespace korvan
