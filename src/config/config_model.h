// The device's configuration in memory: a flat set of short parameters kept in
// three containers (all parameters, keys the device changed since the web page
// last asked, parameters not yet written to the device), the key ordering that
// puts zona2 before zona10, and the key classes the loaders and writers use.
//
// The operations here take the model by reference and take no lock: callers hold
// data_lock (core/flags.h) around every pass over a model that other threads can
// reach. normalize_key and the key-class predicates are pure.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace korvan {

struct ConfigEntry {
    std::string key;    // as received or read (zona5, ks1, !!), Windows-1251
    std::string value;  // may be empty
};

// std::less<> so that lookups by string_view need no temporary string; the byte
// order of std::string is the unsigned byte order the sort keys rely on.
using ConfigMap = std::map<std::string, ConfigEntry, std::less<>>;
using KeySet = std::set<std::string, std::less<>>;
using WriteQueue = std::map<std::string, std::string, std::less<>>;

struct ConfigModel {
    ConfigMap cfg;                    // sort key -> entry
    KeySet update_cfg;                // keys as received from the device
    WriteQueue waiting_to_write_cfg;  // key exactly as set -> value
};

// Sort key: the key's non-digit characters in order, then all its digits,
// left-padded with '0' to three digits (zona5 -> zona005, a1b2 -> ab012).
std::string normalize_key(std::string_view key);

// Stores {key, value} under the sort key of `key`, replacing any entry there.
void set_entry(ConfigModel& model, std::string_view key, std::string_view value);

// A copy of the entry under `sort_key`, or an empty entry; never inserts.
ConfigEntry find_entry(const ConfigModel& model, std::string_view sort_key);

// The entry under `sort_key` for changing; an empty one is inserted when absent.
ConfigEntry& get_entry(ConfigModel& model, std::string_view sort_key);

void mark_received(ConfigModel& model, std::string_view key);

// Queues `key` = `value` for writing to the device, replacing an earlier value.
void queue_write(ConfigModel& model, std::string_view key, std::string_view value);

// Key classes. Prefixes are compared byte for byte at the start of the key.
enum class ValueRule {
    trimmed,   // "!!", ks1.., ks2.., ks3..: leading and trailing blanks removed
    verbatim,  // ws.., wk.., wa..: taken unchanged
    compact,   // everything else: every blank removed
};
ValueRule value_rule(std::string_view key);
// The value as the key's class stores it (blank = 0x20 only).
std::string apply_value_rule(std::string_view key, std::string_view value);

// Keys a file merge ignores and a template file leaves out.
bool is_protected_key(std::string_view key);
// Keys that are kept in the model but never sent to the device.
bool is_not_written_to_device(std::string_view key);
bool is_device_type_key(std::string_view key);

// Shared by the JSON shapes: `key` contains `pair` and its third character is
// an ASCII digit.
bool has_pair_and_digit_third(std::string_view key, std::string_view pair);

// The text without its CR and LF bytes.
std::string without_line_breaks(std::string_view text);

// ASCII letters to lower or upper case; other bytes unchanged.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace korvan
