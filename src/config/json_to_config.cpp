/*
 * Turns the posted parameter list back into device values. The body after the last list marker is
 * split into brace-delimited entries. Fixed markers locate each entry's key and sub-value list.
 * The sub-value texts are joined by key-specific rules, converted from UTF-8 to Windows-1251,
 * stored in the model and queued for writing.
 */
#include "config/json_to_config.h"

#include <mutex>

#include "core/flags.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "ui/journal.h"

namespace korvan {

namespace {

constexpr std::string_view kListStart = R"({"config":[)";
constexpr std::string_view kKeyStart = R"("key":")";
constexpr std::string_view kKeyEnd = R"(","subvalues":)";
constexpr std::string_view kSubvaluesStart = R"("subvalues":[)";
constexpr std::string_view kValueStart = R"("value":")";
constexpr std::string_view kValueEnd = R"(","index":)";
constexpr std::string_view kIndex = R"("index":)";

// The text between the first `open` and the (first or last) `close` after it;
// false when either is missing or `close` does not follow `open`.
bool text_between(std::string_view text, std::string_view open, std::string_view close,
                  bool last_close, std::string_view& between) {
    const std::size_t start = text.find(open);
    // With last_close the last `close` in the whole text is used, so every "]" before it stays
    // inside the result.
    const std::size_t end = last_close ? text.rfind(close) : text.find(close);
    if (start == std::string_view::npos || end == std::string_view::npos ||
        end < start + open.size()) {
        return false;
    }
    between = text.substr(start + open.size(), end - start - open.size());
    return true;
}

std::string unescape(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            ++i;
        }
        result.push_back(text[i]);
    }
    return result;
}

std::string telephone_mark(std::string_view type) {
    static constexpr std::string_view kMarks = "!*#@?%&";
    // Types '2' to '8' each select the mark at the same place in kMarks, so "3" gives "*"; any
    // other type gives no mark.
    if (type.size() == 1 && type[0] >= '2' && type[0] <= '8') {
        return std::string(1, kMarks[static_cast<std::size_t>(type[0] - '2')]);
    }
    return {};
}

std::string join(std::string_view key, const std::vector<std::string>& texts) {
    const std::size_t n = texts.size();
    if (n == 1) {
        const bool escaped = has_pair_and_digit_third(key, "sr") || key == "ws" || key == "wk";
        return escaped ? unescape(texts[0]) : texts[0];
    }
    // Two parts of an "ss" key become a quoted first part and a dotted second, so {"a","b"} gives
    // "\"a\".b". Three parts of a key containing "ua" give the type's mark, then the rest joined
    // by a dot, so {"3","123","4"} gives "*123.4". Every other case is simply joined with dots.
    if (n == 2 && has_pair_and_digit_third(key, "ss")) {
        return "\"" + texts[0] + "\"." + texts[1];
    }
    if (n == 3 && key.find("ua") != std::string_view::npos) {
        return telephone_mark(texts[0]) + texts[1] + "." + texts[2];
    }
    std::string value = texts[0];
    for (std::size_t i = 1; i < n; ++i) {
        value += "." + texts[i];
    }
    return value;
}

}  // namespace

std::vector<std::string> split_braces(std::string_view text) {
    std::vector<std::string> objects;
    std::string current;
    int depth = 0;
    for (char c : text) {
        const int before = depth;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        }
        // The opening brace of an object at depth 1 is not copied, and its closing brace brings
        // depth back to 0 before the copy test. Each object is therefore kept without its outer
        // braces, while nested braces are copied.
        if (depth > 0 && !(c == '{' && before == 0)) {
            current.push_back(c);
        }
        if (depth == 0 && !current.empty()) {
            objects.push_back(std::move(current));
            current.clear();
        }
    }
    return objects;
}

void json_to_config(ConfigModel& model, std::string_view body) {
    // The last list marker in the body is the one used.
    const std::size_t list = body.rfind(kListStart);
    if (list == std::string_view::npos) {
        return;
    }
    const std::vector<std::string> entries = split_braces(body.substr(list + kListStart.size()));
    std::lock_guard lock(data_lock);
    for (const std::string& entry : entries) {
        std::string_view key;
        std::string_view list_text;
        if (!text_between(entry, kKeyStart, kKeyEnd, false, key) ||
            !text_between(entry, kSubvaluesStart, "]", true, list_text)) {
            // A malformed entry stops the reading, but the entries before it stay stored; an entry
            // without any value is only skipped.
            break;
        }
        std::vector<std::string> texts;
        for (const std::string& subvalue : split_braces(list_text)) {
            std::string_view text;
            if (text_between(subvalue, kValueStart, kValueEnd, true, text)) {
                texts.emplace_back(text);
            }
            const std::size_t index = subvalue.find(kIndex);
            // An index must equal the number of texts read so far, this one included, so the first
            // sub-value that has a value is numbered 1. A mismatch is only reported, and the texts
            // keep their order.
            if (index != std::string::npos &&
                atoi_like(std::string_view(subvalue).substr(index + kIndex.size())) !=
                    static_cast<int>(texts.size())) {
                pk7_error("json to cfg: wrong index");
            }
        }
        if (texts.empty()) {
            continue;
        }
        const std::string value = platform::utf8_to_cp1251(join(key, texts));
        set_entry(model, key, value);
        queue_write(model, key, value);
    }
}

}  // namespace korvan
