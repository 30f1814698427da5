// Device-side framing: how the stand-in device puts packets on the wire and
// cuts the host's byte stream into packets. Kept apart from the host's own
// framer on purpose, so that one mistake shared by both sides cannot hide in
// the tests. Pure functions and one small state machine; no locks (the owner
// serialises calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvan::devsim {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStartByte = 0x7E;
constexpr std::uint8_t kEndByte = 0x7F;
constexpr std::uint8_t kEscapeByte = 0x7D;
constexpr std::size_t kHeaderSize = 5;    // four length characters and the type letter
constexpr std::size_t kMaxContent = 999;  // three length digits

Bytes to_bytes(std::string_view text);

// Packet content as it travels between start and end byte, before escaping:
// "0", the content length as three digits, the type letter, the payload.
// Empty when the payload does not fit in three digits.
Bytes packet_content(char type, const Bytes& payload);

// Start byte, content with 0x7D, 0x7E and 0x7F escaped (0x7D, byte XOR 0x40),
// end byte. Every byte of the content is escaped when needed, the length field
// included.
Bytes wire_frame(const Bytes& content);

// Cuts a byte stream into packet contents (unescaped, without start and end
// byte). A start byte always begins a fresh packet: what was collected is
// dropped and a pending escape forgotten. An end byte with nothing collected,
// and bytes outside a packet, are dropped.
class FrameReader {
  public:
    void feed(const std::uint8_t* bytes, std::size_t length, std::vector<Bytes>& packets);
    void reset();
    // Partial packets dropped because a new start byte arrived.
    int dropped() const { return dropped_; }

  private:
    Bytes current_;
    bool in_packet_ = false;
    bool escape_next_ = false;
    int dropped_ = 0;
};

enum class HeaderCheck {
    ok,
    no_header,       // fewer than five bytes
    encrypted,       // first length character is not "0"
    declared_short,  // length field smaller than the bytes received
    declared_long,   // length field larger than the bytes received (or not digits)
};

HeaderCheck check_header(const Bytes& packet);

inline char packet_type(const Bytes& packet) {
    return packet.size() >= kHeaderSize ? static_cast<char>(packet[4]) : '\0';
}

}  // namespace korvan::devsim
