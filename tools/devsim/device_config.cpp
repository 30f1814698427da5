/*
 * Turns a device template into an ordered list of parameters and turns that list back into the
 * text lines of a configuration read. split_lines cuts a payload at LF, and from_template uses it
 * on the text up to the last LF, skipping the header line. Each later line goes through
 * parse_line, which splits at the first '-' and lower-cases the key, and then into set. Lookups
 * and writes search the list in order, and a new key is appended, so entries stay in first-seen
 * order. read_lines walks that order and uses numbered_key to decide which consecutive entries can
 * fold into one range line.
 */
#include "devsim/device_config.h"

#include <cstddef>

#include "config/config_model.h"

namespace korvan::devsim {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A key of the form prefix + number, where the prefix holds no digit and the
// number has no leading zero: the form a range line can carry.
bool numbered_key(const std::string& key, std::string& prefix, long& number) {
    // The prefix is everything before the first digit; for "zone12" it is "zone" and the number is
    // 12.
    std::size_t first_digit = 0;
    while (first_digit < key.size() && !is_digit(key[first_digit])) {
        ++first_digit;
    }
    // This rejects a key that starts with a digit, has no digit, has a leading zero ("z012"), or
    // has more than six digits. The six-digit limit keeps the number well inside what stol can
    // convert.
    if (first_digit == 0 || first_digit == key.size() || key[first_digit] == '0' ||
        key.size() - first_digit > 6) {
        return false;
    }
    // A letter after the digits, as in "z1a", makes the key ineligible for a range.
    for (std::size_t i = first_digit; i < key.size(); ++i) {
        if (!is_digit(key[i])) {
            return false;
        }
    }
    // A ':' in the prefix would make the line look like a range of another key.
    if (key.find(':') != std::string::npos) {
        return false;
    }
    prefix = key.substr(0, first_digit);
    // Only one to six digits without a leading zero reach this point, so stol cannot throw here.
    number = std::stol(key.substr(first_digit));
    return true;
}

}  // namespace

// Empty lines between two LFs are kept as empty strings. A payload that ends in LF gives no
// trailing empty line, because the loop stops when start reaches the size. For "a\r\nb" the result
// is "a" and "b".
std::vector<std::string> split_lines(std::string_view payload) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < payload.size()) {
        std::size_t end = payload.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = payload.size();
        }
        std::string_view line = payload.substr(start, end - start);
        // A CR is dropped only when an LF follows it; a CR at the very end of the payload stays in
        // the last line.
        if (!last && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

DeviceConfig DeviceConfig::from_template(std::string_view text) {
    DeviceConfig config;
    // Text after the last line end is not a line.
    const std::size_t last_end = text.rfind('\n');
    if (last_end == std::string_view::npos) {
        return config;
    }
    // The cut includes the last LF, so every line handed to split_lines ended with a line end.
    std::vector<std::string> lines = split_lines(text.substr(0, last_end + 1));
    // Index 0 is the header line and is never parsed as a parameter.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string key;
        std::string value;
        const std::string& line = lines[i];
        if (parse_line(line, key, value)) {
            // A key that appears twice keeps its first position and takes the later value.
            config.set(key, value);
        } else if (line.size() > 2 && (line[0] == 'S' || line[0] == 's') &&
                   (line[1] == 'V' || line[1] == 'v') && line.find('-') == std::string::npos) {
            // "SV2.10" gives the version "2.10". A line such as "SV-2.10" holds a '-' and is
            // stored as the parameter "sv" instead.
            config.module_version_ = line.substr(2);
        }
    }
    return config;
}

// The value starts after the first '-' only, so "a-b-c" gives the key "a" and the value "b-c". A
// leading '-' means an empty key and is refused.
bool DeviceConfig::parse_line(std::string_view line, std::string& key, std::string& value) {
    const std::size_t dash = line.find('-');
    if (dash == std::string_view::npos || dash == 0) {
        return false;
    }
    key = ascii_lower(line.substr(0, dash));
    value = without_line_breaks(line.substr(dash + 1));
    return true;
}

bool DeviceConfig::value(std::string_view key, std::string& value) const {
    const std::string wanted = ascii_lower(key);
    // Stored keys are already lower-case because set lower-cases them, so comparing against the
    // lower-cased wanted key matches regardless of case.
    for (const auto& entry : entries_) {
        if (entry.first == wanted) {
            value = entry.second;
            return true;
        }
    }
    return false;
}

void DeviceConfig::set(std::string_view key, std::string_view value) {
    const std::string wanted = ascii_lower(key);
    for (auto& entry : entries_) {
        if (entry.first == wanted) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(wanted, std::string(value));
}

std::vector<std::string> DeviceConfig::read_lines() const {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < entries_.size()) {
        std::string prefix;
        long first = 0;
        std::size_t run_end = i + 1;
        // A key that is not numbered leaves run_end at i + 1 and is written as a single line
        // below.
        if (numbered_key(entries_[i].first, prefix, first)) {
            while (run_end < entries_.size()) {
                std::string next_prefix;
                long next = 0;
                // The run continues only while the prefix matches, the number is exactly the
                // offset from the first entry, and the value is identical. For "z1-0", "z2-0",
                // "z4-0" the run stops at z4.
                if (!numbered_key(entries_[run_end].first, next_prefix, next) ||
                    next_prefix != prefix || next != first + static_cast<long>(run_end - i) ||
                    entries_[run_end].second != entries_[i].second) {
                    break;
                }
                ++run_end;
            }
        }
        // Two equal numbered entries stay as two lines; three or more fold. For z5, z6, z7 and z8
        // all set to "1", last = 5 + 4 - 1 = 8 and the line is "z5:8-1".
        if (run_end - i >= 3) {
            const long last = first + static_cast<long>(run_end - i) - 1;
            lines.push_back(prefix + std::to_string(first) + ":" + std::to_string(last) + "-" +
                            entries_[i].second);
            i = run_end;
        } else {
            lines.push_back(entries_[i].first + "-" + entries_[i].second);
            ++i;
        }
    }
    return lines;
}

}  // namespace korvan::devsim
