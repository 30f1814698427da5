/*
 * Renders configuration entries as the JSON the web application reads. entry_json converts a value
 * to UTF-8 and lets shape choose a split from the key. The pieces are gathered in a SubValues,
 * which numbers them from 1 and separates them with commas. config_state_json and
 * config_changes_json hold data_lock while they walk the model and join entry objects into one
 * array. config_changes_json also empties update_cfg.
 */
#include "config/config_json.h"

#include <mutex>
#include <vector>

#include "core/flags.h"
#include "platform/codepage.h"

namespace korvan {

namespace {

// The indices are fixed at 2 and 3, so they fit only right after the first sub-value. Both callers
// add exactly one sub-value before calling add_empty_second_and_third.
constexpr std::string_view kEmpty2 = R"({"value":"","index":2})";
constexpr std::string_view kEmpty3 = R"({"value":"","index":3})";

// Every part is kept, empty ones included. "a..b" gives a, an empty part and b, and an empty text
// gives one empty part.
std::vector<std::string> split_all(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(at));
            return parts;
        }
        parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
}

// Like reading fields from a stream: no part for an empty text and no empty
// part after a trailing separator.
std::vector<std::string> split_stream(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    // "a.b." gives a and b, and "" gives no parts. ".a" still gives an empty first part.
    while (at < text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// A backslash goes before each quote and backslash, so the value cannot end its JSON string early.
std::string escape(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '"' || c == '\\') {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    return result;
}

// count_ both numbers the sub-values and tells separate whether a comma is needed.
class SubValues {
  public:
    void add(std::string_view text) {
        separate();
        ++count_;
        text_.append(R"({"value":")").append(text).append(R"(","index":)");
        // The index is the running count, so the first sub-value gets index 1.
        text_.append(std::to_string(count_)).append("}");
    }
    // The two empty sub-values that complete a three-field shape.
    void add_empty_second_and_third() {
        separate();
        text_.append(kEmpty2).append(",").append(kEmpty3);
        count_ += 2;
    }
    const std::string& text() const { return text_; }

  private:
    void separate() {
        if (count_ > 0) {
            text_.push_back(',');
        }
    }
    std::string text_;
    int count_ = 0;
};

// The text of a quoted value up to its closing quote (a quote after a
// backslash does not close it), and the rest after the first `separator`
// behind the closing quote. Both empty when the value does not start quoted.
void split_quoted(std::string_view value, char separator, std::string& quoted, std::string& rest) {
    quoted.clear();
    rest.clear();
    if (value.empty() || value[0] != '"') {
        return;
    }
    std::size_t at = 1;
    // The scan stops at the first quote without a backslash before it. Without such a quote, the
    // scan runs to the end. For example, "ab".7 gives quoted ab and rest 7.
    while (at < value.size() && !(value[at] == '"' && value[at - 1] != '\\')) {
        ++at;
    }
    quoted = value.substr(1, at - 1);
    if (at >= value.size()) {
        return;
    }
    // The search starts after the closing quote, so separators inside the quotes do not split.
    const std::size_t cut = value.find(separator, at + 1);
    if (cut != std::string_view::npos) {
        rest = value.substr(cut + 1);
    }
}

void telephone(std::string_view value, SubValues& out) {
    const std::vector<std::string> parts = split_stream(value, '.');
    // For an empty value there are no parts, and the empty value itself becomes the first
    // sub-value.
    if (parts.size() < 2) {
        out.add(parts.empty() ? std::string(value) : parts[0]);
        out.add_empty_second_and_third();
        return;
    }
    // Three or more parts are passed through one by one.
    if (parts.size() > 2) {
        for (const std::string& part : parts) {
            out.add(part);
        }
        return;
    }
    // A leading mark sets the type to 2 plus its position: '!' gives 2, '#' gives 4 and '&' gives
    // 8; no mark gives 1. For example, "#12.3" gives 4, 12 and 3.
    static constexpr std::string_view kMarks = "!*#@?%&";
    std::string type = "1";
    std::string_view number = parts[0];
    if (!number.empty()) {
        const std::size_t mark = kMarks.find(number[0]);
        if (mark != std::string_view::npos) {
            type = std::to_string(mark + 2);
            number.remove_prefix(1);
        }
    }
    out.add(type);
    out.add(number);
    out.add(parts[1]);
}

void pair(std::string_view value, SubValues& out) {
    // The split is at the first dot only, so a.b.c gives a and b.c.
    const std::size_t dot = value.find('.');
    if (dot == std::string_view::npos) {
        out.add(value);
        out.add("");
        return;
    }
    out.add(value.substr(0, dot));
    out.add(value.substr(dot + 1));
}

void quoted_and_number(std::string_view value, SubValues& out) {
    std::string quoted;
    std::string rest;
    split_quoted(value, '.', quoted, rest);
    out.add(quoted);
    out.add(rest);
}

void quoted_and_two_fields(std::string_view value, SubValues& out) {
    std::string quoted;
    std::string rest;
    split_quoted(value, ',', quoted, rest);
    out.add(escape(quoted));
    const std::vector<std::string> fields = split_stream(rest, ',');
    // With fewer than two fields, the second and third sub-values are empty.
    if (fields.size() < 2) {
        out.add_empty_second_and_third();
        return;
    }
    out.add(fields[0]);
    out.add(fields[1]);
}

// The tests run in order, and the first match wins. The pair may sit anywhere in the key, as long
// as the third character is a digit.
void shape(std::string_view key, std::string_view value, SubValues& out) {
    if (has_pair_and_digit_third(key, "ua")) {
        telephone(value, out);
    } else if (has_pair_and_digit_third(key, "rl")) {
        pair(value, out);
    } else if (has_pair_and_digit_third(key, "ss")) {
        quoted_and_number(value, out);
    } else if (has_pair_and_digit_third(key, "sr") || key == "ws" || key == "wk" ||
               key == "tolvian") {
        out.add(escape(without_line_breaks(value)));
    } else if (has_pair_and_digit_third(key, "wa")) {
        quoted_and_two_fields(value, out);
    } else if (key == "hs") {
        out.add(value);
    } else {
        // Any other key: each dot-separated part, empty ones included, becomes its own sub-value.
        for (const std::string& part : split_all(value, '.')) {
            out.add(part);
        }
    }
}

}  // namespace

std::string entry_json(std::string_view key, std::string_view value) {
    // The value is cut at its first NUL. With no NUL, find returns npos and substr keeps the whole
    // value.
    const std::string converted = platform::cp1251_to_utf8(value.substr(0, value.find('\0')));
    SubValues subvalues;
    shape(key, converted, subvalues);
    std::string text = R"({"key":")";
    text.append(key).append(R"(","subvalues":[)").append(subvalues.text()).append("]}");
    return text;
}

std::string config_state_json(const ConfigModel& model, std::string_view filter) {
    // The lock is held for the whole walk, so no other thread changes cfg during the read.
    std::lock_guard lock(data_lock);
    std::string text = R"({"result":{"config":[ )";
    bool first = true;
    for (const auto& [sort_key, entry] : model.cfg) {
        // An empty filter is found in every key, so every entry is listed.
        if (entry.key.find(filter) == std::string::npos) {
            continue;
        }
        if (!first) {
            text.push_back(',');
        }
        first = false;
        text += entry_json(entry.key, entry.value);
    }
    text += "]}}";
    return text;
}

std::string config_changes_json(ConfigModel& model, std::string& update) {
    std::lock_guard lock(data_lock);
    std::string text = R"({"result":[ )";
    bool first = true;
    for (const std::string& key : model.update_cfg) {
        if (!first) {
            text.push_back(',');
        }
        first = false;
        // update_cfg stores keys as received, so each one is normalized before the lookup. An
        // absent key yields an entry with an empty key and value.
        const ConfigEntry entry = find_entry(model, normalize_key(key));
        text += entry_json(entry.key, entry.value);
    }
    text += "]}";
    // The set is emptied under the same lock hold, so each change is either reported now or kept
    // for the next call.
    model.update_cfg.clear();
    update = "false";
    return text;
}

}  // namespace korvan
