// Product data of the device family, loaded once at start from plain text files
// in the data folder (formats in data/README.md): the table of device models,
// the model codes with special properties, the device types exempt from the
// configuration defaults, the keys a configuration names its model by, and the
// cipher's substitution table.
//
// Written by load_product_data on the main thread before the worker threads
// start (tests set it directly); read without a lock afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/cipher.h"

namespace korvan {

struct ModelRecord {
    std::string id;     // decimal number by which a configuration names the model
    std::string model;  // model code, e.g. N2016
    std::uint32_t features = 0;
};

// A configuration key whose non-empty value other than "0" adds `mask` to the
// feature mask the loader assembles when a text names no device type.
struct FeatureFlag {
    std::string key;
    std::uint32_t mask = 0;
};

struct ProductData {
    std::vector<ModelRecord> model_table;
    std::vector<std::string> version51_models;     // model_version "5.1"
    std::vector<std::string> zone_version_models;  // zones get the version text
    std::vector<std::string> exempt_all_triples;   // no "!!" and no ks defaults
    std::vector<std::string> exempt_ks_triples;    // no ks defaults
    std::string model_id_key;                      // key holding a model_table id
    std::vector<FeatureFlag> feature_flags;
    SubstitutionTable cipher_table{};
    bool cipher_table_loaded = false;
};

extern ProductData product_data;

// Reads models.txt, model_sets.txt and cipher_table.txt from `data_dir`. A file
// that is missing or malformed is reported on standard error and in the device
// error journal and leaves its part of the data empty; the rest still loads.
// True when all three loaded.
bool load_product_data(const std::string& data_dir);

// The parsers behind it; on failure `error` names the line and the problem and
// the output is left empty.
bool parse_model_table(std::string_view text, std::vector<ModelRecord>& table, std::string& error);
bool parse_model_sets(std::string_view text, ProductData& data, std::string& error);
bool parse_cipher_table(std::string_view text, SubstitutionTable& table, std::string& error);

}  // namespace korvan
