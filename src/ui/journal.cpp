/*
 * Defines the four process-wide journals and the helpers their records are built with. Workers
 * call post_bytes or post_text, which check should_post before add or add_text takes the journal
 * lock. The window thread later drains each journal with take_all. Each record's text is a time
 * stamp followed by rendered bytes or masked text, built inside the lock; byte records also keep
 * their raw bytes for the hex view.
 */
#include "ui/journal.h"

#include <cstdio>

#include "core/flags.h"

namespace korvan {

pk7_msg pk7_journal;
json_msg json_journal;
debug_msg pk7_error_journal;
debug_msg json_error_journal;

std::string time_stamp(const platform::TimeOfDay& time) {
    char text[32];
    // Fields are zero-padded: 9:05:03 and 7 ms give "09:05:03.007  ".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d  ", time.hour, time.minute, time.second,
                  time.millisecond);
    return text;
}

std::string mask_passwords(std::string_view text) {
    constexpr std::string_view kMarker = "pass=";
    std::string out;
    std::size_t from = 0;
    // Each match copies the text up to and including "pass=", then "***" only when the value is
    // not empty, and continues from the terminator. So "a=1&pass=xy z" becomes "a=1&pass=*** z",
    // while "pass=&" stays as it is. The marker also matches inside a longer key such as
    // "newpass=".
    for (std::size_t at = text.find(kMarker); at != std::string_view::npos;
         at = text.find(kMarker, from)) {
        const std::size_t value = at + kMarker.size();
        std::size_t end = text.find_first_of("& \t\r\n", value);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        out.append(text.substr(from, value - from));
        if (end > value) {
            out += "***";
        }
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

std::string render_bytes(const std::uint8_t* bytes, std::size_t length, std::size_t max_shown) {
    // Zero, or a limit at or above the length, means all bytes. With length 100, max_shown 20
    // renders 20 bytes and appends "...", while max_shown 200 renders all 100 without the dots.
    const std::size_t shown = (max_shown != 0 && max_shown <= length) ? max_shown : length;
    std::string out;
    out.reserve(shown * 2);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == 0x7E) {
            out += "<START>";
        } else if (b == 0x7F) {
            out += "<END>";
        } else if ((b >= 0x20 && b <= 0x7D) || b >= 0xC0) {
            out.push_back(static_cast<char>(b));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", b);
            out += hex;
        }
    }
    if (shown < length) {
        out += "...";
    }
    return out;
}

void debug_msg::add(std::int32_t kind, const std::uint8_t* bytes, std::size_t length,
                    std::size_t max_shown) {
    std::lock_guard guard(lock_);
    // The switch is checked again under the lock, so a byte record whose kind was switched off
    // after should_post passed is still dropped.
    if (!enabled_ || !switch_on_locked(kind)) {
        return;
    }
    // Stamped and rendered inside the lock, so a journal's records are in stamp order.
    records_.push_back(
        {kind, time_stamp(platform::local_time_of_day()) + render_bytes(bytes, length, max_shown),
         TextEncoding::cp1251, std::string(reinterpret_cast<const char*>(bytes), length)});
}

void debug_msg::add_text(std::int32_t kind, std::string_view text, TextEncoding encoding) {
    std::lock_guard guard(lock_);
    if (!enabled_) {
        return;
    }
    std::string line = time_stamp(platform::local_time_of_day());
    line += mask_passwords(text);
    records_.push_back({kind, std::move(line), encoding, {}});
}

void debug_msg::take_all(std::vector<DebugRecord>& out) {
    std::lock_guard guard(lock_);
    if (!enabled_) {
        return;
    }
    // Clearing `out` and then swapping hands over the records without copying them; the journal
    // goes on with `out`'s emptied buffer and its capacity.
    out.clear();
    out.swap(records_);
}

void debug_msg::set_enabled(bool enabled) {
    std::lock_guard guard(lock_);
    if (enabled) {
        // Records not drained before the last disable are thrown away here rather than shown as
        // new.
        records_.clear();
    }
    enabled_ = enabled;
}

bool debug_msg::is_enabled() const {
    std::lock_guard guard(lock_);
    return enabled_;
}

bool debug_msg::kind_enabled(std::int32_t kind) const {
    std::lock_guard guard(lock_);
    return switch_on_locked(kind);
}

void pk7_msg::set_kind_enabled(bool value, int index) {
    std::lock_guard guard(lock_);
    if (index >= 0 && index < 10) {
        switches_[index] = value;
    }
}

bool pk7_msg::switch_on_locked(std::int32_t kind) const {
    // Kinds outside 1 to 10 have no switch and are accepted, so a kind 13 record posted here would
    // be kept.
    return kind < 1 || kind > 10 || switches_[kind - 1];
}

void json_msg::set_kind_enabled(bool value, int index) {
    std::lock_guard guard(lock_);
    if (index == 0 || index == 1) {
        switches_[index] = value;
    }
}

bool json_msg::switch_on_locked(std::int32_t kind) const {
    // Only kinds 11 and 12 have switches (kind 12 reads switches_[1]); any other kind is accepted.
    return (kind != 11 && kind != 12) || switches_[kind - 11];
}

bool should_post(const debug_msg& journal, std::int32_t kind) {
    // The relaxed load lets a hidden window skip the journal lock entirely; when the window is
    // shown, the kind switch is then read under the lock.
    return console_shown.load(std::memory_order_relaxed) && journal.kind_enabled(kind);
}

void post_bytes(debug_msg& journal, std::int32_t kind, const std::uint8_t* bytes,
                std::size_t length) {
    if (should_post(journal, kind)) {
        // max_shown 0 renders the whole exchange.
        journal.add(kind, bytes, length, 0);
    }
}

void post_text(debug_msg& journal, std::int32_t kind, std::string_view text,
               TextEncoding encoding) {
    if (should_post(journal, kind)) {
        journal.add_text(kind, text, encoding);
    }
}

void pk7_error(std::string_view text, TextEncoding encoding) {
    // Error lines skip should_post, and add_text ignores the switches, so they are kept whenever
    // the journal is enabled.
    pk7_error_journal.add_text(kind_pk7_error, text, encoding);
}

void json_error(std::string_view text, TextEncoding encoding) {
    json_error_journal.add_text(kind_json_error, text, encoding);
}

}  // namespace korvan
