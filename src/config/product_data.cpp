/*
 * Loads the product data files from a directory into product_data: the model table, the model sets
 * and feature flags, and the cipher substitution table. Each file is read whole and cut into
 * numbered word lines. Its own parser then reports the first bad line by number. load_product_data
 * resets product_data first, so a file that fails leaves its part at the default.
 */
#include "config/product_data.h"

#include <cstdio>

#include "core/files.h"
#include "ui/journal.h"

namespace korvan {

ProductData product_data;

namespace {

// Lines without their CR LF or LF; blank lines and lines starting with '#' are
// left out, each with its 1-based number kept for messages.
struct DataLine {
    int number = 0;
    std::vector<std::string> words;
};

std::vector<DataLine> data_lines(std::string_view text) {
    std::vector<DataLine> lines;
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Every line is counted, blank and comment lines included, so the number in a message is
        // the line's place in the file.
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        DataLine parsed{number, {}};
        std::size_t pos = 0;
        while (pos < line.size()) {
            // A '#' at the start of a word ends the line, while a '#' inside a word stays part of
            // it.
            if (line[pos] == '#') {
                break;
            }
            // CR is a separator, so files with CR LF give the same words as files with LF.
            if (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r') {
                ++pos;
                continue;
            }
            std::size_t word_end = pos;
            while (word_end < line.size() && line[word_end] != ' ' && line[word_end] != '\t' &&
                   line[word_end] != '\r') {
                ++word_end;
            }
            parsed.words.emplace_back(line.substr(pos, word_end - pos));
            pos = word_end;
        }
        // Lines without words are dropped, so every line passed on has at least one word.
        if (!parsed.words.empty()) {
            lines.push_back(std::move(parsed));
        }
    }
    return lines;
}

std::string line_error(int number, std::string_view problem) {
    return "line " + std::to_string(number) + ": " + std::string(problem);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "0x" followed by 1 to 8 hex digits, or 1 to 9 decimal digits.
bool parse_number(std::string_view text, std::uint32_t& value) {
    std::uint64_t result = 0;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        // These limits keep the result within 32 bits: 8 hex digits reach at most 0xFFFFFFFF and 9
        // decimal digits reach 999999999. "0x1F" gives 31, while a tenth decimal digit fails.
        if (text.empty() || text.size() > 8) {
            return false;
        }
        for (char c : text) {
            if (hex_digit(c) < 0) {
                return false;
            }
            result = result * 16 + static_cast<std::uint64_t>(hex_digit(c));
        }
    } else {
        if (text.empty() || text.size() > 9) {
            return false;
        }
        for (char c : text) {
            if (c < '0' || c > '9') {
                return false;
            }
            result = result * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

bool is_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

void report(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // Each message goes both to standard error and to the journal, marked as UTF-8.
    pk7_error(text, TextEncoding::utf8);  // paths, as printed on standard error
}

// Reads and parses one file; reports and returns false on any failure.
template <typename Parse>
bool load_file(const std::string& data_dir, const char* name, Parse parse) {
    std::string path = data_dir;
    // A directory without a trailing slash gets one, so "data" and "data/" both lead to
    // "data/models.txt".
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    std::string text;
    if (!read_whole_file(path, text)) {
        report("product data: cannot read " + path);
        return false;
    }
    std::string error;
    if (!parse(text, error)) {
        report("product data: " + path + " " + error);
        return false;
    }
    return true;
}

}  // namespace

bool parse_model_table(std::string_view text, std::vector<ModelRecord>& table, std::string& error) {
    // The table is emptied first, so a failed parse leaves it empty rather than half filled.
    table.clear();
    std::vector<ModelRecord> records;
    for (const DataLine& line : data_lines(text)) {
        std::uint32_t features = 0;
        if (line.words.size() != 3 || !is_digits(line.words[0]) ||
            !parse_number(line.words[2], features)) {
            error = line_error(line.number, "expected <id> <model> <features>");
            return false;
        }
        records.push_back({line.words[0], line.words[1], features});
    }
    table = std::move(records);
    return true;
}

bool parse_model_sets(std::string_view text, ProductData& data, std::string& error) {
    ProductData parsed;
    for (const DataLine& line : data_lines(text)) {
        // words[0] always exists because data_lines drops lines without words.
        const std::string& what = line.words[0];
        if (what == "feature_flag") {
            std::uint32_t mask = 0;
            if (line.words.size() != 3 || !parse_number(line.words[2], mask)) {
                error = line_error(line.number, "expected feature_flag <key> <mask>");
                return false;
            }
            parsed.feature_flags.push_back({line.words[1], mask});
            continue;
        }
        if (line.words.size() != 2) {
            error = line_error(line.number, "expected <set> <value>");
            return false;
        }
        const std::string& value = line.words[1];
        if (what == "version51") {
            parsed.version51_models.push_back(value);
        } else if (what == "zone_version") {
            parsed.zone_version_models.push_back(value);
        } else if ((what == "exempt_all" || what == "exempt_ks") &&
                   (value.size() != 3 || !is_digits(value))) {
            error = line_error(line.number, "expected three digits");
            return false;
        } else if (what == "exempt_all") {
            parsed.exempt_all_triples.push_back(value);
        } else if (what == "exempt_ks") {
            parsed.exempt_ks_triples.push_back(value);
        } else if (what == "model_id_key") {
            // A repeated model_id_key line replaces the earlier value.
            parsed.model_id_key = value;
        } else {
            error = line_error(line.number, "unknown set " + what);
            return false;
        }
    }
    // Only the set and flag fields are moved into `data`, so its model table and cipher table stay
    // as they were. A failed parse returns before this point and leaves `data` unchanged.
    data.version51_models = std::move(parsed.version51_models);
    data.zone_version_models = std::move(parsed.zone_version_models);
    data.exempt_all_triples = std::move(parsed.exempt_all_triples);
    data.exempt_ks_triples = std::move(parsed.exempt_ks_triples);
    data.model_id_key = std::move(parsed.model_id_key);
    data.feature_flags = std::move(parsed.feature_flags);
    return true;
}

bool parse_cipher_table(std::string_view text, SubstitutionTable& table, std::string& error) {
    SubstitutionTable parsed{};
    std::size_t row = 0;
    for (const DataLine& line : data_lines(text)) {
        if (row == parsed.size()) {
            error = line_error(line.number, "more than 8 rows");
            return false;
        }
        if (line.words.size() != 1 || line.words[0].size() != 16) {
            error = line_error(line.number, "expected 16 hex digits");
            return false;
        }
        unsigned seen = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            const int digit = hex_digit(line.words[0][i]);
            // `seen` keeps one bit per hex digit, so a row passes only if all 16 digits differ, as
            // in "0123456789ABCDEF"; any repeated digit fails.
            if (digit < 0 || (seen & (1u << digit)) != 0) {
                error = line_error(line.number, "row is not a permutation of 0..F");
                return false;
            }
            seen |= 1u << digit;
            parsed[row][i] = static_cast<std::uint8_t>(digit);
        }
        ++row;
    }
    // Too few rows also fail, and `table` is assigned only after every row has been checked.
    if (row != parsed.size()) {
        error = "expected 8 rows, found " + std::to_string(row);
        return false;
    }
    table = parsed;
    return true;
}

bool load_product_data(const std::string& data_dir) {
    ProductData& data = product_data;
    data = ProductData{};
    // Every file is loaded even when an earlier one fails, so one run reports all problems. The
    // result is true only if all three files parsed.
    const bool models =
        load_file(data_dir, "models.txt", [&](std::string_view text, std::string& error) {
            return parse_model_table(text, data.model_table, error);
        });
    const bool sets =
        load_file(data_dir, "model_sets.txt", [&](std::string_view text, std::string& error) {
            return parse_model_sets(text, data, error);
        });
    // Whether the cipher table loaded is kept in product_data as its own flag.
    data.cipher_table_loaded =
        load_file(data_dir, "cipher_table.txt", [&](std::string_view text, std::string& error) {
            return parse_cipher_table(text, data.cipher_table, error);
        });
    return models && sets && data.cipher_table_loaded;
}

}  // namespace korvan
