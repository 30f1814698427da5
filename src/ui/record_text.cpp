/*
 * Turns journal records into UTF-8 forms for display and saving: record_utf8 decodes by the
 * record's encoding, and the list line, saved line, tooltip and filter match are all built on it.
 * split_stamp separates the leading time stamp, and kind_name and direction_mark supply the saved
 * line's middle columns. fold_utf8 upper-cases without changing byte length, so a folded filter is
 * found with a plain byte search.
 */
#include "ui/record_text.h"

#include <cstdio>

#include "platform/codepage.h"
#include "ui/utf8.h"

namespace korvan {
namespace {

constexpr std::size_t kStampLength = 12;  // "hh:mm:ss.mmm"
constexpr std::size_t kKindNameWidth = 14;
constexpr std::size_t kTooltipColumns = 120;
constexpr std::size_t kTooltipLines = 30;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void append_hex_escape(std::string& out, unsigned char byte) {
    char hex[8];
    // Lower-case hex in angle brackets: byte 0xFF appends "<ff>". The buffer holds the four
    // characters plus the terminator.
    std::snprintf(hex, sizeof hex, "<%02x>", byte);
    out += hex;
}

}  // namespace

std::string record_utf8(const DebugRecord& record) {
    // Windows-1251 text is converted whole; only a UTF-8 record is walked sequence by sequence.
    if (record.encoding == TextEncoding::cp1251) {
        return platform::cp1251_to_utf8(record.text);
    }
    const std::string_view text = record.text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text, at);
        // A zero length marks a byte that starts no valid sequence. It is escaped alone and the
        // walk resumes at the next byte, so one bad byte does not hide the valid text after it.
        if (length == 0) {
            append_hex_escape(out, static_cast<unsigned char>(text[at]));
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

DebugRecord record_cp1251(const DebugRecord& record) {
    if (record.encoding == TextEncoding::cp1251) {
        return record;
    }
    DebugRecord converted = record;
    // Going through record_utf8 means invalid UTF-8 bytes reach the conversion as their "<hh>"
    // escapes.
    converted.text = platform::utf8_to_cp1251(record_utf8(record));
    converted.encoding = TextEncoding::cp1251;
    return converted;
}

StampedText split_stamp(std::string_view text) {
    // "hh:mm:ss.mmm  "
    constexpr std::string_view kShape = "00:00:00.000  ";
    // Text shorter than the 14-character shape cannot hold a stamp and two spaces.
    if (text.size() < kShape.size()) {
        return {{}, text};
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        // A '0' in the shape accepts any digit, and every other shape character must match
        // exactly, so "10:00:00.000  x" splits into stamp "10:00:00.000" and content "x".
        const bool fits = kShape[i] == '0' ? is_digit(text[i]) : text[i] == kShape[i];
        if (!fits) {
            return {{}, text};
        }
    }
    return {text.substr(0, kStampLength), text.substr(kShape.size())};
}

Direction record_direction(std::int32_t kind) {
    switch (kind) {
        case kind_pk7_out_raw:
        case kind_pk7_out_command:
        case kind_pk7_out_receipt:
        case kind_pk7_out_firmware:
        case kind_json_out:
            return Direction::sent;
        case kind_pk7_in_raw:
        case kind_pk7_in_telemetry:
        case kind_pk7_in_config:
        case kind_pk7_in_receipt:
        case kind_pk7_in_log:
        case kind_pk7_in_event:
        case kind_json_in:
            return Direction::received;
        // Error kinds and any unknown kind are treated as errors.
        default:
            return Direction::error;
    }
}

std::string_view direction_mark(Direction direction) {
    switch (direction) {
        case Direction::sent:
            return "-->";
        case Direction::received:
            return "<--";
        case Direction::error:
            // Falls through to the error mark below, which also covers values outside the enum.
            break;
    }
    return "!!!";
}

std::string kind_name(std::int32_t kind) {
    switch (kind) {
        case kind_pk7_out_raw:
        case kind_pk7_in_raw:
            return "Исходные байты";
        case kind_pk7_out_command:
            return "Команда";
        case kind_pk7_out_receipt:
        case kind_pk7_in_receipt:
            return "Квитанция";
        case kind_pk7_out_firmware:
            return "Прошивка";
        case kind_pk7_in_telemetry:
            return "Телеметрия";
        case kind_pk7_in_config:
            return "Конфигурация";
        case kind_pk7_in_log:
            return "Лог";
        case kind_pk7_in_event:
            return "Событие";
        case kind_json_out:
            return "Ответ";
        case kind_json_in:
            return "Запрос";
        case kind_pk7_error:
            return "Ошибка ПК7";
        case kind_json_error:
            return "Ошибка JSON";
        default:
            // Unknown kinds still get a visible name: kind 20 gives "Вид 20".
            return "Вид " + std::to_string(kind);
    }
}

std::string one_line(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\r') {
            out += "<0d>";
        } else if (c == '\n') {
            out += "<0a>";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string list_line(const DebugRecord& record) {
    return one_line(record_utf8(record));
}

std::string saved_line(const DebugRecord& record) {
    // `parts` views into this local string, which stays alive until the line is built.
    const std::string text = record_utf8(record);
    const StampedText parts = split_stamp(text);
    std::string name = kind_name(record.kind);
    // Pads by character count, not bytes: "Команда" has 7 characters in 14 bytes and gets 7
    // spaces.
    for (std::size_t width = utf8_length(name); width < kKindNameWidth; ++width) {
        name.push_back(' ');
    }
    std::string line;
    line.reserve(text.size() + 40);
    // Twelve spaces fill a missing stamp's width so the following columns stay aligned.
    line.append(parts.stamp.empty() ? std::string_view("            ") : parts.stamp);
    line += "  ";
    line += direction_mark(record_direction(record.kind));
    line += "  ";
    line += name;
    line += "  ";
    line += one_line(parts.content);
    return line;
}

std::string saved_text(const std::vector<const DebugRecord*>& oldest_first,
                       std::string_view line_end) {
    std::string out;
    for (const DebugRecord* record : oldest_first) {
        out += saved_line(*record);
        out += line_end;
    }
    return out;
}

std::string_view record_bytes(const DebugRecord& record) {
    // A record carrying port bytes returns them. Otherwise the stamp is cut off the text, giving a
    // view into the record itself.
    if (!record.bytes.empty()) {
        return record.bytes;
    }
    return split_stamp(record.text).content;
}

std::string record_tooltip(const DebugRecord& record) {
    const std::string line = list_line(record);
    std::string out;
    std::size_t at = 0;
    for (std::size_t lines = 0; at < line.size(); ++lines) {
        // After 30 lines the rest is only counted in characters and named in the note, so a huge
        // record keeps the tooltip small.
        if (lines == kTooltipLines) {
            out += "\n… ещё " + std::to_string(utf8_length(std::string_view(line).substr(at))) +
                   " символов: запись целиком открывается двойным щелчком или клавишей Enter";
            break;
        }
        if (lines > 0) {
            out.push_back('\n');
        }
        // Each tooltip line is the slice between `at` and the position utf8_advance gives for 120
        // characters.
        const std::size_t end = utf8_advance(line, at, kTooltipColumns);
        out.append(line, at, end - at);
        at = end;
    }
    return out;
}

std::string fold_utf8(std::string_view utf8) {
    std::string out(utf8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& c = reinterpret_cast<unsigned char&>(out[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 'a' + 'A');
            continue;
        }
        // A lone last byte cannot start a two-byte letter, so the scan ends there.
        if (i + 1 >= out.size()) {
            break;
        }
        auto& next = reinterpret_cast<unsigned char&>(out[i + 1]);
        if (c == 0xD0 && next >= 0xB0 && next <= 0xBF) {  // а-п -> А-П
            next = static_cast<unsigned char>(next - 0x20);
            // Skips the second byte so it is never examined as a lead byte.
            ++i;
        } else if (c == 0xD1 && next >= 0x80 && next <= 0x8F) {  // р-я -> Р-Я
            // Both bytes change here: D1 80 becomes D0 A0, keeping the byte length.
            c = 0xD0;
            next = static_cast<unsigned char>(next + 0x20);
            ++i;
        } else if (c == 0xD1 && next >= 0x90 && next <= 0x9F) {  // ѐ-џ -> Ѐ-Џ
            c = 0xD0;
            next = static_cast<unsigned char>(next - 0x10);
            ++i;
        } else if (c == 0xD2 && next == 0x91) {  // ґ -> Ґ
            next = 0x90;
            ++i;
        }
    }
    return out;
}

bool record_matches(const DebugRecord& record, std::string_view folded_filter) {
    if (folded_filter.empty()) {
        return true;
    }
    // Builds and folds the whole saved line on every call; only the filter arrives already folded.
    return fold_utf8(saved_line(record)).find(folded_filter) != std::string::npos;
}

std::string default_save_name(RecordList list, const LocalDateTime& now) {
    const char* name = "pk7";
    switch (list) {
        case RecordList::pk7:
            break;
        case RecordList::json:
            name = "json";
            break;
        case RecordList::pk7_errors:
            name = "pk7-errors";
            break;
        case RecordList::json_errors:
            name = "json-errors";
            break;
    }
    char text[80];
    std::snprintf(text, sizeof text, "korvan-%s-%04d%02d%02d-%02d%02d%02d.txt", name, now.year,
                  now.month, now.day, now.hour, now.minute, now.second);
    return text;
}

}  // namespace korvan
