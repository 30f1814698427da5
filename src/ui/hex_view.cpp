/*
 * Formats bytes as a hex dump for the record viewer. hex_dump walks the input sixteen bytes at a
 * time and writes the offset and the hex cells itself. It leaves the text column to
 * append_text_column, which is given the whole input so it can check whether a multi-byte
 * character ends inside the line.
 */
#include "ui/hex_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "ui/record_text.h"
#include "ui/utf8.h"

namespace korvan {
namespace {

constexpr std::size_t kPerLine = 16;

// The text column of one line: `line` is the line's bytes, `text` all bytes
// and `start` the line's offset in it (a UTF-8 character may need bytes beyond
// the line: it then shows as dots).
void append_text_column(std::string& out, std::string_view text, std::size_t start,
                        std::size_t count, TextEncoding encoding) {
    for (std::size_t i = 0; i < count;) {
        const auto byte = static_cast<unsigned char>(text[start + i]);
        // Printable ASCII is the same in both encodings, so it is copied before the encoding is
        // looked at.
        if (byte >= 0x20 && byte <= 0x7E) {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        if (encoding == TextEncoding::cp1251) {
            // In Windows-1251 only bytes from 0xC0 up, 0xA8 and 0xB8 are converted to UTF-8, one
            // byte at a time; every other byte becomes a dot.
            const bool letter = byte >= 0xC0 || byte == 0xA8 || byte == 0xB8;
            out += letter ? platform::cp1251_to_utf8(std::string(1, static_cast<char>(byte)))
                          : std::string(".");
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, start + i);
        // The sequence must end inside this line. Its first byte's column shows the character and
        // length - 1 spaces fill the rest, so the column keeps one cell per byte: the two bytes C3
        // A9 become the character and one space. If the sequence starts at the line's last byte,
        // that byte shows as '.'.
        if (length > 1 && i + length <= count) {
            out.append(text.substr(start + i, length));
            out.append(length - 1, ' ');
            i += length;
        } else {
            out.push_back('.');
            ++i;
        }
    }
}

}  // namespace

std::string hex_dump(std::string_view bytes, TextEncoding encoding) {
    std::string out;
    for (std::size_t start = 0; start < bytes.size(); start += kPerLine) {
        const std::size_t count = std::min(kPerLine, bytes.size() - start);
        char cell[32];
        if (start > 0) {
            out.push_back('\n');
        }
        // At least eight hex digits, so offsets below 4 GiB keep the columns aligned.
        std::snprintf(cell, sizeof cell, "%08llx  ", static_cast<unsigned long long>(start));
        out += cell;
        for (std::size_t i = 0; i < kPerLine; ++i) {
            // An extra space goes between the eighth and ninth cells.
            if (i == kPerLine / 2) {
                out.push_back(' ');
            }
            if (i < count) {
                std::snprintf(cell, sizeof cell, "%02x ",
                              static_cast<unsigned char>(bytes[start + i]));
                out += cell;
            } else {
                // Blank cells keep the text column of a short last line under the text columns of
                // the full lines.
                out += "   ";
            }
        }
        out.push_back(' ');
        append_text_column(out, bytes, start, count, encoding);
    }
    return out;
}

std::string hex_dump(const DebugRecord& record) {
    return hex_dump(record_bytes(record), record.encoding);
}

}  // namespace korvan
