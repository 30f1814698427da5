/*
 * Receives the device log and serves it back. `handle_log_packet` cuts each "G" packet into
 * zero-terminated records, appends them raw to `state.logs`, counts them and updates the "log"
 * progress percentage. On the last packet it sets the status to idle and passes the counts to
 * `end_counted_read`. Each time the two reports run, `parse_record` parses every stored record
 * again; a record that fails, or whose output line is too long, goes to `pk7_error` and is
 * skipped. All three functions hold data_lock for their whole work.
 */
#include "device/logs.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/flags.h"
#include "core/json_escape.h"
#include "device/calendar.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "platform/codepage.h"
#include "ui/journal.h"

namespace korvan {
namespace {

// Byte 5 is the last-packet flag and records start at byte 6, right after it.
constexpr std::size_t kFlagByte = 5;
constexpr std::size_t kRecordsStart = 6;
// Longest object or file line a record may give; longer ones count as unparseable.
constexpr std::size_t kLineLimit = 255;

struct LogRecord {
    CalendarTime time;
    std::string_view type;
    std::string_view text;
};

// Accepts 1 to 16 hex digits in either case. Sixteen digits always fit in 64 bits, so the loop
// cannot overflow, and a value above INT64_MAX is rejected instead of turning negative; e.g.
// "5f5e1000" gives 1600000000.
bool parse_hex_seconds(std::string_view text, std::int64_t& seconds) {
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (value > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    seconds = static_cast<std::int64_t>(value);
    return true;
}

// A record is exactly three "::"-separated parts with a hexadecimal time.
bool parse_record(std::string_view record, LogRecord& parsed) {
    // Splits at every "::", so a text that itself contains "::" gives more than three parts and is
    // rejected; e.g. "5f5e1000::ER::low battery" gives three parts.
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = record.find("::");
        parts.push_back(record.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        record.remove_prefix(at + 2);
    }
    std::int64_t seconds = 0;
    if (parts.size() != 3 || !parse_hex_seconds(parts[0], seconds)) {
        return false;
    }
    parsed.time = utc_calendar(seconds);
    parsed.type = parts[1];
    parsed.text = parts[2];
    return true;
}

// Any type other than "ER" and "MS", including an empty one, prints as "WNG".
std::string_view type_name(std::string_view type) {
    if (type == "ER") {
        return "ERR";
    }
    if (type == "MS") {
        return "INF";
    }
    return "WNG";
}

void append_record(DeviceState& state, std::string record) {
    // The counter and the list grow together under data_lock, so the progress percentage counts
    // exactly the records stored by this read.
    ++state.log_count;
    state.logs.push_back(std::move(record));
}

}  // namespace

void handle_log_packet(DeviceState& state, std::span<const std::uint8_t> packet) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    std::string record;
    // Each zero byte closes the record built so far. Two zeros in a row append an empty record,
    // which both reports later treat as unparseable.
    for (std::size_t i = kRecordsStart; i < packet.size(); ++i) {
        if (packet[i] == 0) {
            append_record(state, std::move(record));
            record.clear();
        } else {
            record += static_cast<char>(packet[i]);
        }
    }
    // Trailing bytes with no closing zero still count as a record, unless they are empty or
    // exactly CR LF.
    if (!record.empty() && record != "\r\n") {
        append_record(state, std::move(record));
    }
    // The percentage is integer arithmetic in 64 bits, e.g. 37 of 120 announced gives 3700 / 120 =
    // "30". With no announced total (0), the text is left unchanged.
    const std::int64_t total = state.log_total;
    if (total != 0) {
        state.sd.log = std::to_string(static_cast<std::int64_t>(state.log_count) * 100 / total);
    }
    // The size check guards the index of the flag byte. When no total was announced, -1 is passed
    // in its place.
    if (packet.size() > kFlagByte && packet[kFlagByte] == 1) {
        // The last packet: every record the count announced must be here.
        state.sd.status = status_idle;
        end_counted_read(state, Transfer::logs, total == 0 ? -1 : total, state.log_count, "lines");
    }
}

void logs_report(const DeviceState& state, std::string& out, std::int32_t first,
                 std::int32_t count) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    // A negative start would index before the list: the list starts at 0.
    const std::int64_t from = std::max<std::int32_t>(first, 0);
    const auto size = static_cast<std::int64_t>(state.logs.size());
    // A count of 0 means "to the end". Adding in 64 bits keeps a large count from overflowing;
    // e.g. 50 records, first 40, count 20 give end 50 and number "10". That number counts the
    // range asked for, including records skipped below.
    const std::int64_t end = count == 0 ? size : std::min<std::int64_t>(from + count, size);
    out = "{\"result\":{\"number\":\"" + std::to_string(end - from) + "\",\"log\":[";
    bool written = false;
    for (std::int64_t i = from; i < end; ++i) {
        const std::string& record = state.logs[static_cast<std::size_t>(i)];
        LogRecord parsed;
        std::string object;
        if (parse_record(record, parsed)) {
            object = "{";
            append_json_member(object, "date", calendar_date_text(parsed.time));
            object += ',';
            append_json_member(object, "time", calendar_time_text(parsed.time));
            object += ',';
            append_json_member(object, "type", parsed.type);
            object += ',';
            append_json_member(object, "text", parsed.text);
            object += '}';
        }
        // `object` stays empty when parsing fails. An object longer than 255 characters after JSON
        // escaping is skipped the same way.
        if (object.empty() || object.size() > kLineLimit) {
            pk7_error("dev_log_to_json: No parse log record: " + record);
            continue;
        }
        // A flag is used rather than the index, so skipped records leave no stray comma.
        if (written) {
            out += ',';
        }
        written = true;
        out += object;
    }
    out += "]}}";
}

void logs_file_text(const DeviceState& state, std::string& out) {
    // Converted once, on the first call.
    static const std::string heading = platform::utf8_to_cp1251("Логи прибора:\r\n");
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    out = heading;
    for (const std::string& record : state.logs) {
        LogRecord parsed;
        std::string line;
        if (parse_record(record, parsed)) {
            // Each line reads "ERR: <date> <time> <text>" and ends in CR LF. The text is copied
            // unescaped, and the 255 limit includes the CR LF.
            line.append(type_name(parsed.type));
            line += ": " + calendar_date_text(parsed.time) + ' ' + calendar_time_text(parsed.time) +
                    ' ';
            line.append(parsed.text);
            line += "\r\n";
        }
        if (line.empty() || line.size() > kLineLimit) {
            pk7_error("dev_log_to_file: No parse log record: " + record);
            continue;
        }
        out += line;
    }
}

}  // namespace korvan
