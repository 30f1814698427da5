/*
 * Loads configuration text into a ConfigModel while holding data_lock. for_each_line cuts the text
 * into LF-ended lines. load_config_text takes the modem version from the header line, turns every
 * "key-value" line into an entry and a queued device write, and in merge mode drops protected keys
 * and keys the template lacks. A replace load then derives the device type through model_of_config
 * when no td line was seen. add_defaults then adds the placeholder entries the product data does
 * not exempt.
 */
#include "config/config_loader.h"

#include <algorithm>
#include <mutex>

#include "config/product_data.h"
#include "core/files.h"
#include "core/flags.h"
#include "device/models.h"

namespace korvan {

// The type name is appended straight to this folder, so it must end with a separator.
std::string template_folder = "devs/";

namespace {

// Calls `on_line` for every line that ends with LF (a CR right before the LF is
// not part of the line). NUL bytes are dropped; text after the last LF is not
// a line.
template <typename OnLine>
void for_each_line(std::string_view text, OnLine on_line) {
    // A line is flushed only at an LF, so text after the last LF never reaches on_line.
    std::string line;
    for (char c : text) {
        if (c == '\0') {
            continue;
        }
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        // Only one CR right before the LF is removed; other CR bytes stay in the line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        on_line(std::string_view(line));
        line.clear();
    }
}

bool is_sv_line(std::string_view line) {
    // More than two characters are required, so a line holding just "SV" does not count.
    return line.size() > 2 && (line[0] == 'S' || line[0] == 's') &&
           (line[1] == 'V' || line[1] == 'v');
}

bool type_in(std::string_view type, const std::vector<std::string>& triples) {
    // Characters 1..3 are compared and the first is skipped: "MABCD" checks ABC. A type shorter
    // than five characters never matches.
    if (type.size() < 5) {
        return false;
    }
    return std::find(triples.begin(), triples.end(), type.substr(1, 3)) != triples.end();
}

bool empty_value(const ConfigModel& model, std::string_view sort_key) {
    return find_entry(model, sort_key).value.empty();
}

// The order matters. A type in exempt_all_triples gets no defaults, and a type in
// exempt_ks_triples gets only the "!!" entry.
void add_defaults(ConfigModel& model) {
    const std::string type = find_entry(model, "td").value;
    if (type_in(type, product_data.exempt_all_triples)) {
        return;
    }
    if (empty_value(model, "!!")) {
        // get_entry inserts an empty entry when none exists. Setting the key lets the entry be
        // listed with an empty value.
        get_entry(model, "!!").key = "!!";
    }
    if (type_in(type, product_data.exempt_ks_triples)) {
        return;
    }
    if (empty_value(model, "ks001")) {
        get_entry(model, "ks001").key = "ks1";
    }
    if (empty_value(model, "ks002")) {
        get_entry(model, "ks002").key = "ks2";
    }
    // This is read after the placeholders, so an absent ks2 reads as empty and nothing is copied
    // into ks1.
    const std::string ks2 = find_entry(model, "ks002").value;
    if (empty_value(model, "ks001") && !ks2.empty()) {
        set_entry(model, "ks1", ks2);
    }
}

}  // namespace

std::string template_path(std::string_view device_type) {
    return template_folder + ascii_upper(device_type) + ".ini";
}

std::vector<std::string> template_keys(std::string_view template_text) {
    std::vector<std::string> keys;
    for_each_line(template_text, [&](std::string_view line) {
        const std::size_t dash = line.find('-');
        if (dash != std::string_view::npos) {
            // For example, "ZONA5-1" gives zona5.
            keys.push_back(ascii_lower(line.substr(0, dash)));
        }
    });
    return keys;
}

std::string model_of_config(const ConfigModel& model) {
    if (!product_data.model_id_key.empty()) {
        // A model found by id wins; otherwise the model is looked up from the feature flags.
        const std::string id = find_entry(model, normalize_key(product_data.model_id_key)).value;
        if (!id.empty()) {
            std::string found = model_by_id(id);
            if (!found.empty()) {
                return found;
            }
        }
    }
    std::uint32_t features = 0;
    for (const FeatureFlag& flag : product_data.feature_flags) {
        const std::string value = find_entry(model, normalize_key(flag.key)).value;
        // A flag counts for any non-empty value other than exactly "0", so "00" still sets its
        // mask.
        if (!value.empty() && value != "0") {
            features |= flag.mask;
        }
    }
    return model_by_features(features);
}

void load_config_text(ConfigModel& model, std::string& modem, std::string_view text, bool merge) {
    std::lock_guard lock(data_lock);
    std::vector<std::string> known_keys;
    if (merge) {
        std::string template_text;
        // If the template cannot be read, known_keys stays empty and every unprotected key is
        // accepted.
        if (read_whole_file(template_path(find_entry(model, "td").value), template_text)) {
            known_keys = template_keys(template_text);
        }
    } else {
        // Replace mode clears the entries and the pending writes but keeps update_cfg.
        model.cfg.clear();
        model.waiting_to_write_cfg.clear();
    }

    bool header_pending = true;
    bool type_seen = false;
    for_each_line(text, [&](std::string_view line) {
        // The first line is always a header, never a parameter.
        if (header_pending) {
            header_pending = false;
            const std::size_t version = line.find(" ver.");
            if (version != std::string_view::npos) {
                modem = line.substr(version + 5);
            }
            return;
        }
        const std::size_t dash = line.find('-');
        if (dash == std::string_view::npos) {
            // Only a replace load takes an SV line. The two-letter prefix is dropped, so "SV1.2"
            // gives 1.2.
            if (!merge && is_sv_line(line)) {
                const std::string_view rest = line.substr(2);
                set_entry(model, "sv", rest);
                mark_received(model, "sv");
                modem = rest;
            }
            return;
        }
        // The line is split at the first dash, so any later dashes belong to the value.
        const std::string key = ascii_lower(line.substr(0, dash));
        if (merge && (is_protected_key(key) ||
                      (!known_keys.empty() &&
                       std::find(known_keys.begin(), known_keys.end(), key) == known_keys.end()))) {
            return;
        }
        if (is_device_type_key(key)) {
            type_seen = true;
        }
        // A CR inside the line is removed here; apply_value_rule then trims or strips blanks by
        // key class.
        const std::string value = apply_value_rule(key, without_line_breaks(line.substr(dash + 1)));
        set_entry(model, key, value);
        queue_write(model, key, value);
    });
    if (merge) {
        return;
    }
    // A td line from the file wins; otherwise the derived model is stored in upper case.
    if (!type_seen) {
        const std::string found = model_of_config(model);
        if (!found.empty()) {
            set_entry(model, "td", ascii_upper(found));
        }
    }
    add_defaults(model);
}

}  // namespace korvan
