/*
 * Implements the model operations and the key classes. Entries are stored under sort keys from
 * normalize_key, while the entry itself, update_cfg and the write queue keep the key as given. A
 * lookup by plain key must therefore normalize first. set_entry goes through get_entry, which
 * inserts when the key is absent. find_entry returns a copy and never inserts.
 */
#include "config/config_model.h"

namespace korvan {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_with_any(std::string_view key, std::size_t min_length,
                     std::initializer_list<std::string_view> prefixes) {
    // Only keys of at least min_length bytes can match.
    if (key.size() < min_length) {
        return false;
    }
    for (std::string_view prefix : prefixes) {
        if (key.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string normalize_key(std::string_view key) {
    std::string result;
    std::string digits;
    // Digits are pulled out wherever they stand, so a1b2 becomes ab followed by 12.
    for (char c : key) {
        (is_digit(c) ? digits : result).push_back(c);
    }
    if (digits.empty()) {
        return result;
    }
    // Padding only fills up to three digits; four or more digits are kept as they are, so zona1000
    // stays zona1000.
    if (digits.size() < 3) {
        result.append(3 - digits.size(), '0');
    }
    result += digits;
    return result;
}

void set_entry(ConfigModel& model, std::string_view key, std::string_view value) {
    ConfigEntry& entry = get_entry(model, normalize_key(key));
    // The entry keeps the key as given, not its sort key.
    entry.key = key;
    entry.value = value;
}

ConfigEntry find_entry(const ConfigModel& model, std::string_view sort_key) {
    const auto found = model.cfg.find(sort_key);
    // This is a copy, so changing it does not change the model.
    return found == model.cfg.end() ? ConfigEntry{} : found->second;
}

ConfigEntry& get_entry(ConfigModel& model, std::string_view sort_key) {
    auto found = model.cfg.find(sort_key);
    if (found == model.cfg.end()) {
        found = model.cfg.emplace(std::string(sort_key), ConfigEntry{}).first;
    }
    return found->second;
}

void mark_received(ConfigModel& model, std::string_view key) {
    // update_cfg is a set, so a key received twice is reported once.
    model.update_cfg.emplace(key);
}

void queue_write(ConfigModel& model, std::string_view key, std::string_view value) {
    model.waiting_to_write_cfg.insert_or_assign(std::string(key), std::string(value));
}

ValueRule value_rule(std::string_view key) {
    // Prefix tests: ks10 matches ks1, and so does any longer key starting with it.
    if (key == "!!" || starts_with_any(key, 3, {"ks1", "ks2", "ks3"})) {
        return ValueRule::trimmed;
    }
    if (starts_with_any(key, 2, {"ws", "wk", "wa"})) {
        return ValueRule::verbatim;
    }
    return ValueRule::compact;
}

std::string apply_value_rule(std::string_view key, std::string_view value) {
    switch (value_rule(key)) {
        case ValueRule::trimmed: {
            // A value of only blanks becomes empty, and "  a b " becomes "a b".
            const std::size_t first = value.find_first_not_of(' ');
            if (first == std::string_view::npos) {
                return {};
            }
            const std::size_t last = value.find_last_not_of(' ');
            return std::string(value.substr(first, last - first + 1));
        }
        case ValueRule::verbatim:
            return std::string(value);
        case ValueRule::compact:
            break;
    }
    // Compact removes every blank, inner ones too: "1 2 3" becomes "123".
    std::string result;
    for (char c : value) {
        if (c != ' ') {
            result.push_back(c);
        }
    }
    return result;
}

bool is_protected_key(std::string_view key) {
    return starts_with_any(key, 2, {"td", "vc", "bc", "fe", "ks", "cs", "!!", "oa", "ph", "sh",
                                    "ii", "tn", "ua", "uz", "os", "gi", "ma", "mb", "wa", "bl"}) ||
           starts_with_any(key, 4,
                           {"xxrt", "xxnb", "xxlt", "xxpg", "xxts", "xxhs", "xxxz", "xxds"});
}

bool is_not_written_to_device(std::string_view key) {
    return starts_with_any(key, 4, {"xxlt", "xxrt", "xxpg", "xxds"});
}

bool is_device_type_key(std::string_view key) {
    return key == "td";
}

bool has_pair_and_digit_third(std::string_view key, std::string_view pair) {
    // The pair is searched anywhere in the key, so both ua1 and rl1ua pass for ua.
    return key.find(pair) != std::string_view::npos && key.size() >= 3 && is_digit(key[2]);
}

std::string without_line_breaks(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            result.push_back(c);
        }
    }
    return result;
}

// Only A..Z change; Windows-1251 letters above 0x7F pass through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::string ascii_upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

}  // namespace korvan
