// Telemetry ("L" packets): parse_telemetry stages each line's value in `tmt`,
// recompute_status then moves what was staged into the status record.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/flags.h"
#include "core/text.h"
#include "device/calendar.h"
#include "device/device_state.h"
#include "device/models.h"
#include "platform/codepage.h"

namespace korvan {
namespace {

constexpr std::size_t kPayloadStart = 5;

// A value splits at its first "." into A and a rest, the rest at its first "."
// into B and C.
struct ValueParts {
    std::string a, b, c;
};

// E.g. "a.b.c.d" gives a "a", b "b", c "c.d"; "x" gives only a "x"; "x." gives a "x" and an empty
// b.
ValueParts split_value(std::string_view value) {
    ValueParts parts;
    const std::size_t dot = value.find('.');
    if (dot == std::string_view::npos) {
        parts.a = value;
        return parts;
    }
    parts.a = value.substr(0, dot);
    const std::string_view rest = value.substr(dot + 1);
    const std::size_t second = rest.find('.');
    parts.b = rest.substr(0, second);
    if (second != std::string_view::npos) {
        parts.c = rest.substr(second + 1);
    }
    return parts;
}

// Login state "1" marks the device logged in. Any other value clears the flag; "2" then sets
// status 9, while other values lower a status above 2 to 2, e.g. reading logs (6) with state "0"
// becomes 2. A status of 0 or 1 stays unless the value is "2", and status 11 is kept in every
// case.
void store_login_state(DeviceState& state, const ValueParts& parts) {
    state.tmt.t00.n = parts.a;
    if (parts.a == "1") {
        state.logged_in = true;
    } else {
        state.logged_in = false;
        // An uploaded encrypted file keeps waiting for its password: were the
        // status lowered, that password would be sent to the device as a login.
        const bool file_waits = state.sd.status == status_encrypted_config;
        if (parts.a == "2" && !file_waits) {
            state.sd.status = status_login_code_2;
        } else if (state.sd.status > status_not_logged_in && !file_waits) {
            state.sd.status = status_not_logged_in;
        }
    }
    state.tmt.t00.type = parts.b;
}

void store_line(DeviceState& state, std::string_view raw_line) {
    // The whole line is lower-cased, so the keys match in any case and every value, the device
    // type included, is staged in lower case.
    const std::string line = ascii_lower(raw_line);
    // The key ends at the first "-", and everything after it is the value; e.g. "+tmt03-75" gives
    // key "+tmt03" and a "75". A line with no "-" is ignored.
    const std::size_t dash = line.find('-');
    if (dash == std::string::npos) {
        return;
    }
    const std::string_view key = std::string_view(line).substr(0, dash);
    const ValueParts parts = split_value(std::string_view(line).substr(dash + 1));
    Telemetry& tmt = state.tmt;
    if (key == "+tmt00") {
        store_login_state(state, parts);
    } else if (key == "+tmt01") {
        tmt.t01 = parts.a;
    } else if (key == "+tmt02") {
        tmt.t02.id1 = parts.a;
        tmt.t02.id2 = parts.b;
    } else if (key == "+tmt03") {
        tmt.t03 = parts.a;
    } else if (key == "+tmt04") {
        tmt.t04 = parts.a;
    } else if (key == "+tmt05") {
        tmt.t05.n = parts.a;
        tmt.t05.v = parts.b;
        tmt.t05.ex = platform::cp1251_to_utf8(parts.c);
    } else if (key == "+tmt06") {
        // In the map lines, a later line with the same A replaces the earlier value.
        tmt.t06[parts.a] = parts.b;
    } else if (key == "+tmt07") {
        tmt.t07[parts.a] = parts.b;
    } else if (key == "+tmt08") {
        tmt.t08[parts.a] = parts.b;
    } else if (key == "+tmt09") {
        tmt.t09.p = parts.a;
        tmt.t09.a = parts.b;
    } else if (key == "+tmt10") {
        tmt.t10[parts.a] = parts.b;
    } else if (key == "+tmt11") {
        tmt.t11[parts.a] = parts.b;
    } else if (key == "+tmt12") {
        tmt.t12 = parts.a;
    } else if (key == "+tmt13") {
        tmt.t13 = parts.a;
    } else if (key == "+tmt14") {
        tmt.t14 = parts.a;
    } else if (key == "+tmt15") {
        tmt.t15 = parts.a;
    } else if (key == "+tmt16") {
        tmt.t16 = parts.a;
    } else if (key == "+tmt17") {
        tmt.t17.ip = parts.a;
        tmt.t17.p = parts.b;
    }
}

// Moves a staged text into its status field when one was staged.
void take(std::string& staged, std::string& target) {
    // An empty staged text leaves the target as it was, so the device cannot blank a field by
    // sending nothing. The clear after the move makes the staged text reliably empty for the next
    // check.
    if (!staged.empty()) {
        target = std::move(staged);
        staged.clear();
    }
}

// An empty text gives one empty item, and "1,,3" gives "1", "", "3".
std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return items;
        }
        text.remove_prefix(comma + 1);
    }
}

const char* on_off(const std::string& value) {
    return value == "1" ? "ON" : "OFF";
}

// Expanders: "2" when listed in the second list, "1" in the first, else "0".
void take_expander_states(Telemetry& tmt, StatusRecord& sd) {
    // Only the first list decides whether anything was staged; a missing second list is read as
    // empty.
    if (tmt.t09.p.empty()) {
        return;
    }
    const std::vector<std::string_view> present = split_commas(tmt.t09.p);
    const std::vector<std::string_view> second = split_commas(tmt.t09.a);
    const auto listed = [](const std::vector<std::string_view>& list, const std::string& number) {
        return std::find(list.begin(), list.end(), number) != list.end();
    };
    // All 32 expanders are rewritten whenever a list is staged, e.g. p "1,2,5" and a "5" give 1
    // and 2 "1", 5 "2", and every other expander "0".
    for (int i = 1; i <= 32; ++i) {
        const std::string number = std::to_string(i);
        sd.ext[i].first = listed(second, number) ? "2" : listed(present, number) ? "1" : "0";
    }
    tmt.t09.p.clear();
    tmt.t09.a.clear();
}

void take_tampers(Telemetry& tmt, StatusRecord& sd) {
    // Key "0" is the device's own tamper, and any other key is an expander number; "1" gives "ON",
    // and every other value gives "OFF".
    for (const auto& [key, value] : tmt.t10) {
        if (key == "0") {
            sd.tamper = on_off(value);
        } else {
            sd.ext[atoi_like(key)].second = on_off(value);
        }
    }
    tmt.t10.clear();
}

std::string tenths_text(const std::string& value) {
    char text[32];
    // One decimal place, e.g. "235" gives "23.5".
    std::snprintf(text, sizeof text, "%1.1f", atoi_like(value) / 10.0);
    return text;
}

void take_temperature(Telemetry& tmt, StatusRecord& sd) {
    if (tmt.t12.empty()) {
        return;
    }
    // A leading "*" becomes a minus sign ("*5" gives "-5"), a leading "!" is dropped, and any
    // other text is copied as it is.
    if (tmt.t12[0] == '*') {
        sd.t = "-" + tmt.t12.substr(1);
    } else if (tmt.t12[0] == '!') {
        sd.t = tmt.t12.substr(1);
    } else {
        sd.t = tmt.t12;
    }
    tmt.t12.clear();
}

// The device clock in seconds since 1970, read in 64 bits: a 32-bit read
// would stop it at 19.01.2038. Leading digits only, like atoi; a count too
// large for any calendar reads as 0.
std::int64_t decimal_seconds(std::string_view text) {
    // Stopping above 2^50 keeps the next multiply-and-add far below the 64-bit limit; e.g.
    // "1700000000" reads as 1700000000.
    constexpr std::int64_t kLimit = std::int64_t{1} << 50;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    // Leading spaces and one sign are skipped; text with no digits reads as 0.
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > kLimit) {
            return 0;
        }
    }
    return negative ? -value : value;
}

void take_clock(Telemetry& tmt, StatusRecord& sd) {
    if (tmt.t16.empty()) {
        return;
    }
    const CalendarTime time = utc_calendar(decimal_seconds(tmt.t16));
    sd.date = calendar_date_text(time);
    sd.time = calendar_time_text(time);
    tmt.t16.clear();
}

}  // namespace

void parse_telemetry(DeviceState& state, std::span<const std::uint8_t> packet) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    std::string line;
    for (std::size_t i = kPayloadStart; i < packet.size(); ++i) {
        // Only CR followed by LF ends a line; a lone CR or LF stays part of the line.
        if (packet[i] == '\r' && i + 1 < packet.size() && packet[i + 1] == '\n') {
            store_line(state, line);
            line.clear();
            // Skips the LF of the pair.
            ++i;
        } else {
            line += static_cast<char>(packet[i]);
        }
    }
    // A last line without CR LF is incomplete and dropped.
}

void recompute_status(DeviceState& state) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    Telemetry& tmt = state.tmt;
    StatusRecord& sd = state.sd;

    if (!tmt.t00.type.empty()) {
        // The comparison ignores case because the report upper-cases the stored `devtype` while
        // telemetry arrives lower-cased; without that, every packet would run `derive_model`
        // again. `derive_model` takes data_lock again, which the recursive mutex allows.
        if (!equals_ignoring_case(tmt.t00.type, sd.devtype)) {
            sd.devtype = tmt.t00.type;
            derive_model(state, sd.devtype);
        }
        tmt.t00.type.clear();
    }
    // Any telemetry shows the device answers: status 0 or 1 rises to 2, and a logged-in device
    // rises to at least 3, e.g. 1 becomes 2 and then 3. Status 9 and the transfer states stay as
    // they are.
    if (sd.status < status_not_logged_in) {
        sd.status = status_not_logged_in;
    }
    if (state.logged_in && sd.status < status_idle) {
        sd.status = status_idle;
    }
    take(tmt.t01, sd.sim);
    if (!tmt.t03.empty()) {
        // Gets a percent sign, e.g. "75" gives "75%".
        sd.gsm = tmt.t03 + "%";
        tmt.t03.clear();
    }
    take(tmt.t04, sd.server);
    take(tmt.t05.n, sd.power_mode);
    take(tmt.t05.v, sd.power_value);
    take(tmt.t05.ex, sd.power_ext);
    take_tampers(tmt, sd);
    take_temperature(tmt, sd);
    take(tmt.t13, sd.balance);
    take(tmt.t14, sd.learnkey);
    for (const auto& [key, value] : tmt.t06) {
        // An entry with an empty key or value is skipped, but it is still cleared below with the
        // rest.
        if (!key.empty() && !value.empty()) {
            sd.part[atoi_like(key)] = value;
        }
    }
    tmt.t06.clear();
    take_expander_states(tmt, sd);
    for (const auto& [key, value] : tmt.t11) {
        sd.ok[atoi_like(key)] = value;
    }
    tmt.t11.clear();
    for (const auto& [key, value] : tmt.t07) {
        // The first texts come from t07. The second texts may already hold version texts written
        // by `derive_model` above, and a staged t08 value for the same zone replaces them with
        // tenths.
        sd.lm[atoi_like(key)].first = value;
    }
    tmt.t07.clear();
    for (const auto& [key, value] : tmt.t08) {
        sd.lm[atoi_like(key)].second = tenths_text(value);
    }
    tmt.t08.clear();
    take(tmt.t15, sd.ident);
    // The clock is converted only when a time was staged, and the staged text is cleared
    // afterwards.
    take_clock(tmt, sd);
    take(tmt.t17.ip, sd.temp_server.ip);
    take(tmt.t17.p, sd.temp_server.port);
}

}  // namespace korvan
