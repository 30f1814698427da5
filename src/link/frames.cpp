/*
 * Builds the outgoing "F" and "B" frames, escapes frame content, and turns an incoming byte stream
 * into unescaped packets. append_header writes the start byte, the four-character length field and
 * the type letter; append_escaped writes each content byte, sending a framing byte as 0x7D and the
 * byte XOR 0x40. read_frames keeps its state in a FrameReader across calls, so a packet split over
 * two reads is joined.
 */
#include "link/frames.h"

#include <cstdio>

namespace korvan {
namespace {

void append_header(Bytes& out, int length_value, char type) {
    char field[8];
    // "0" then three digits: 263 becomes "0263". Both builders keep the value within 0..999, so
    // the field is always four characters.
    std::snprintf(field, sizeof field, "0%03d", length_value);
    out.push_back(kStartByte);
    out.insert(out.end(), field, field + 4);
    out.push_back(static_cast<std::uint8_t>(type));
}

bool needs_escape(std::uint8_t byte) {
    return byte == kStartByte || byte == kEndByte || byte == kEscapeByte;
}

void append_escaped(Bytes& out, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        if (needs_escape(byte)) {
            out.push_back(kEscapeByte);
            // So 0x7E travels as 0x7D 0x3E, 0x7F as 0x7D 0x3F and 0x7D as 0x7D 0x3D.
            out.push_back(static_cast<std::uint8_t>(byte ^ 0x40));
        } else {
            out.push_back(byte);
        }
    }
}

}  // namespace

// The header is escaped with the payload; its digits and letter never need it. A frame of fewer
// than two bytes is copied unchanged.
Bytes escaped_frame(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) {
        return Bytes(frame.begin(), frame.end());
    }
    Bytes out;
    out.reserve(frame.size() + 8);
    out.push_back(frame.front());
    append_escaped(out, frame.subspan(1, frame.size() - 2));
    out.push_back(frame.back());
    return out;
}

bool build_command_frame(std::span<const std::uint8_t> text, Bytes& out) {
    // The length counts the four field characters, the type letter and the payload: "SF" gives 2 +
    // 5 = 7, "0007", the field of restart_sf.
    if (text.size() > kMaxPayload) {
        return false;
    }
    Bytes frame;
    // One eighth extra for escapes, plus seven for start byte, length field, type letter and end
    // byte.
    frame.reserve(text.size() + text.size() / 8 + 7);
    append_header(frame, static_cast<int>(text.size()) + 5, 'F');
    append_escaped(frame, text);
    frame.push_back(kEndByte);
    // Assigned only on success, so a false return leaves `out` as it was.
    out = std::move(frame);
    return true;
}

// Unlike the command frame, the length value comes from the caller and is not checked against the
// payload size.
bool build_block_frame(std::span<const std::uint8_t> payload, int length_value, Bytes& out) {
    if (payload.size() > kMaxPayload || length_value < 0 || length_value > 999) {
        return false;
    }
    Bytes frame;
    frame.reserve(payload.size() + payload.size() / 8 + 7);
    append_header(frame, length_value, 'B');
    append_escaped(frame, payload);
    frame.push_back(kEndByte);
    out = std::move(frame);
    return true;
}

void read_frames(FrameReader& reader, std::span<const std::uint8_t> bytes,
                 std::vector<Bytes>& packets, std::vector<FrameEvent>& events) {
    for (const std::uint8_t byte : bytes) {
        // Taken in any state and applied to the next content byte.
        if (byte == kEscapeByte) {
            reader.escape_next = true;
        } else if (byte == kStartByte) {
            reader.escape_next = false;
            // A start byte right after another start byte drops nothing and reports nothing.
            if (!reader.current_packet.empty()) {
                reader.current_packet.clear();
                events.push_back(FrameEvent::lost);
            }
            reader.in_packet = true;
        } else if (byte == kEndByte) {
            reader.escape_next = false;
            // An end byte right after the start byte, or outside any packet, counts as lone_end.
            if (!reader.current_packet.empty()) {
                packets.push_back(std::move(reader.current_packet));
                reader.current_packet.clear();
                events.push_back(FrameEvent::packet);
            } else {
                events.push_back(FrameEvent::lone_end);
            }
            reader.in_packet = false;
        } else if (reader.in_packet) {
            // Checked before appending, so a packet holds at most 999 bytes; the 1000th content
            // byte drops it.
            if (reader.current_packet.size() >= kMaxFrameContent) {
                reader.current_packet.clear();
                reader.in_packet = false;
                reader.escape_next = false;
                events.push_back(FrameEvent::too_long);
                continue;
            }
            if (reader.escape_next) {
                reader.current_packet.push_back(static_cast<std::uint8_t>(byte ^ 0x40));
                reader.escape_next = false;
            } else {
                reader.current_packet.push_back(byte);
            }
        }
    }
}

}  // namespace korvan
