// Frames of the device protocol: the fixed receipts and restart command, the
// builders of "F" and "B" frames, and the receiver that cuts a byte stream into
// packets. Pure code over byte buffers, callable from any thread.
//
// A frame is 0x7E, a four-character length field ("0" and three digits: the
// count of bytes between start and end byte, unescaped), a type letter, the
// payload and 0x7F. Inside a frame 0x7D, 0x7E and 0x7F travel as 0x7D followed
// by the byte XOR 0x40.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvan {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStartByte = 0x7E;
constexpr std::uint8_t kEndByte = 0x7F;
constexpr std::uint8_t kEscapeByte = 0x7D;

// Largest payload a built frame carries (length field 0512).
constexpr std::size_t kMaxPayload = 507;
// The most content a three-digit length field can declare: a longer frame is
// garbage, and keeping it would let a stream without end bytes fill the memory.
constexpr std::size_t kMaxFrameContent = 999;

constexpr std::string_view receipt_ok{"~0005A\x7F", 7};
constexpr std::string_view receipt_n1{"~0007AN1\x7F", 9};  // length field too small
constexpr std::string_view receipt_n2{"~0007AN2\x7F", 9};  // length field too large
constexpr std::string_view receipt_n5{"~0007AN5\x7F", 9};  // encrypted, not supported
constexpr std::string_view restart_sf{"~0007FSF\x7F", 9};

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every frame is escaped the same way in both directions: the device drops a
// frame whose content holds a bare framing byte, and with it every parameter
// the frame carried. The length field counts the unescaped content.

// "~", "0", the payload length plus 5 as three digits, "F", the payload
// escaped, 0x7F. False (and `out` untouched) for a payload above 507 bytes.
bool build_command_frame(std::span<const std::uint8_t> text, Bytes& out);

// A complete unescaped frame (start byte, content, end byte) with its content
// escaped; the start and end bytes stay as they are.
Bytes escaped_frame(std::span<const std::uint8_t> frame);

// "~", "0", `length_value` as three digits, "B", the payload escaped, 0x7F.
// False for a payload above 507 bytes or a length value outside 0..999.
bool build_block_frame(std::span<const std::uint8_t> payload, int length_value, Bytes& out);

// The receiving half of the framing: what was collected of the packet in
// progress (unescaped, without start byte) and the two state bits.
struct FrameReader {
    Bytes current_packet;
    bool in_packet = false;
    bool escape_next = false;
};

// What the receiver met, in stream order.
enum class FrameEvent {
    packet,    // a complete packet (the next one of `packets`)
    lost,      // a start byte dropped a partial packet
    lone_end,  // an end byte with nothing collected
    too_long,  // more than kMaxFrameContent bytes without an end byte: dropped
};

// Walks `bytes` through `reader`: complete packets are appended to `packets`,
// and every event is appended to `events` in the order it happened. A start or
// end byte forgets a pending escape: a stray 0x7D never reaches into the next
// frame. A frame longer than any length field can declare is dropped, and the
// bytes up to the next start byte with it.
void read_frames(FrameReader& reader, std::span<const std::uint8_t> bytes,
                 std::vector<Bytes>& packets, std::vector<FrameEvent>& events);

}  // namespace korvan
