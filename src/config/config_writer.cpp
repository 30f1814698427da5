/*
 * Builds the text of a configuration or template file from the model. A configuration file starts
 * with a head line carrying the modem version, then "fe", then the non-empty "bc", key-string,
 * "vc" and "td" lines. Every other entry follows as a "key-value" line in sort-key order. A
 * template skips protected keys and blanks device-specific values before writing them.
 */
#include "config/config_writer.h"

#include <mutex>

#include "core/flags.h"

namespace korvan {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Written in the fixed head of a configuration file, or never written.
bool is_fixed_or_hidden(std::string_view sort_key) {
    for (std::string_view fixed : {"tolvian", "fe", "ks001", "ks002", "bc", "vc", "td"}) {
        if (sort_key == fixed) {
            return true;
        }
    }
    return sort_key.size() >= 4 && sort_key.starts_with("xxlt");
}

// Address, counter and number parameters do not travel to another device.
void blank_device_specific(std::string_view sort_key, std::string& value) {
    if (sort_key.size() < 4) {
        return;
    }
    if (sort_key.starts_with("xxad")) {
        const std::size_t first = value.find('.');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : value.find('.', first + 1);
        if (second != std::string::npos) {
            value.resize(second + 1);
            value += "0.0";
        }
    } else if (sort_key.starts_with("xxcc")) {
        value.clear();
        value.append("0.0");
    } else if (sort_key.starts_with("xxmn")) {
        value.clear();
        value.push_back('0');
    }
}

void add_line(std::string& text, std::string_view key, std::string_view value) {
    text.append(key).append("-").append(value).append(kLineEnd);
}

void add_if_set(std::string& text, std::string_view key, std::string_view value) {
    if (!value.empty()) {
        add_line(text, key, value);
    }
}

}  // namespace

std::string write_config_text(ConfigModel& model, const std::string& modem, bool template_file) {
    // data_lock is a recursive mutex, so the device_config wrapper, which already holds it, can
    // call in here.
    std::lock_guard lock(data_lock);
    std::string text;
    if (template_file) {
        text = "Tolvian-Template.Marnel5.alt.core";
        text += kLineEnd;
    } else {
        text = "Tolvian-Conf.Marnel5.alt.core";
        if (!modem.empty()) {
            text.append(" ver.").append(modem);
        }
        text += kLineEnd;
        text += "fe";
        text += kLineEnd;
        const std::string ks1 = find_entry(model, "ks001").value;
        const std::string ks2 = find_entry(model, "ks002").value;
        add_if_set(text, "bc", find_entry(model, "bc").value);
        add_if_set(text, "ks2", ks2);
        // An empty ks001 falls back to ks002, so both key-string lines carry the same text when
        // only ks002 is set.
        add_if_set(text, "ks1", ks1.empty() ? ks2 : ks1);
        add_if_set(text, "vc", find_entry(model, "vc").value);
        add_if_set(text, "td", find_entry(model, "td").value);
    }
    // The map is walked by sort key, but each line is written with the entry's own key.
    for (auto& [sort_key, entry] : model.cfg) {
        if (is_fixed_or_hidden(sort_key)) {
            continue;
        }
        if (template_file) {
            if (is_protected_key(sort_key)) {
                continue;
            }
            // This changes the model entry itself, so the blanked values stay in the configuration
            // after the template is built.
            blank_device_specific(sort_key, entry.value);
        }
        add_line(text, entry.key, entry.value);
    }
    return text;
}

}  // namespace korvan
