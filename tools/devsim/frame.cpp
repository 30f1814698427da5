/*
 * Builds the wire form of outgoing packets and cuts incoming bytes back into packet contents.
 * packet_content prepends '0', a three-digit length and the type letter, and wire_frame then adds
 * the start and end bytes and escapes. FrameReader::feed reverses the framing and keeps a partial
 * packet and a pending escape across calls, so one packet may arrive split over several reads.
 * check_header then compares a received content's length field with its actual size.
 */
#include "devsim/frame.h"

namespace korvan::devsim {

Bytes to_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes packet_content(char type, const Bytes& payload) {
    // The length counts the five header bytes too, so a 3-byte payload gives 8 and the header
    // "0008". The largest payload that fits is 994 bytes.
    const std::size_t length = kHeaderSize + payload.size();
    if (length > kMaxContent) {
        return {};
    }
    Bytes content;
    content.reserve(length);
    content.push_back('0');
    // The three digits are hundreds, tens and units; a length of 123 gives '1', '2', '3'.
    content.push_back(static_cast<std::uint8_t>('0' + length / 100));
    content.push_back(static_cast<std::uint8_t>('0' + length / 10 % 10));
    content.push_back(static_cast<std::uint8_t>('0' + length % 10));
    content.push_back(static_cast<std::uint8_t>(type));
    content.insert(content.end(), payload.begin(), payload.end());
    return content;
}

Bytes wire_frame(const Bytes& content) {
    Bytes frame;
    frame.reserve(content.size() + 8);
    frame.push_back(kStartByte);
    for (const std::uint8_t b : content) {
        // Each of the three reserved bytes becomes two bytes. For example, 0x7E goes out as 0x7D
        // 0x3E, so neither frame marker can appear inside the content.
        if (b == kStartByte || b == kEndByte || b == kEscapeByte) {
            frame.push_back(kEscapeByte);
            frame.push_back(static_cast<std::uint8_t>(b ^ 0x40));
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(kEndByte);
    return frame;
}

void FrameReader::feed(const std::uint8_t* bytes, std::size_t length, std::vector<Bytes>& packets) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == kStartByte) {
            // The bytes collected so far are discarded and counted in dropped_; the new start byte
            // begins a fresh packet.
            if (!current_.empty()) {
                ++dropped_;
            }
            current_.clear();
            in_packet_ = true;
            escape_next_ = false;
        } else if (b == kEndByte) {
            // An end byte outside a packet, or one that closes an empty packet, yields nothing.
            if (in_packet_ && !current_.empty()) {
                packets.push_back(std::move(current_));
            }
            current_.clear();
            in_packet_ = false;
            escape_next_ = false;
        } else if (!in_packet_) {
            continue;
        } else if (b == kEscapeByte) {
            escape_next_ = true;
        } else if (escape_next_) {
            // The reader applies the same XOR 0x40 as wire_frame, so 0x7D 0x3E reads back as 0x7E.
            current_.push_back(static_cast<std::uint8_t>(b ^ 0x40));
            escape_next_ = false;
        } else {
            current_.push_back(b);
        }
    }
}

// This clears only the partial packet state; the dropped() count keeps its value.
void FrameReader::reset() {
    current_.clear();
    in_packet_ = false;
    escape_next_ = false;
}

// The length field is checked against the whole content, header included. "0008F" followed by 3
// payload bytes is ok; the same header with 4 payload bytes is declared_short.
HeaderCheck check_header(const Bytes& packet) {
    if (packet.size() < kHeaderSize) {
        return HeaderCheck::no_header;
    }
    if (packet[0] != '0') {
        return HeaderCheck::encrypted;
    }
    std::size_t declared = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        // A non-digit in the length field is reported as declared_long, not as a separate case.
        if (packet[i] < '0' || packet[i] > '9') {
            return HeaderCheck::declared_long;
        }
        declared = declared * 10 + (packet[i] - '0');
    }
    if (declared < packet.size()) {
        return HeaderCheck::declared_short;
    }
    if (declared > packet.size()) {
        return HeaderCheck::declared_long;
    }
    return HeaderCheck::ok;
}

}  // namespace korvan::devsim
