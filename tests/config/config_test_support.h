// Helpers for configuration and model tests: product data set per test and
// restored afterwards, and the lines a journal collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/product_data.h"
#include "ui/journal.h"

namespace korvan::test {

// Empties the product data for one test and puts the earlier data back.
class ProductDataGuard {
  public:
    ProductDataGuard() : saved_(product_data) { product_data = ProductData{}; }
    ~ProductDataGuard() { product_data = saved_; }
    ProductDataGuard(const ProductDataGuard&) = delete;
    ProductDataGuard& operator=(const ProductDataGuard&) = delete;

  private:
    ProductData saved_;
};

// A small model family for loader tests.
class ProductDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        product_data.model_table = {{"0", "N2008", 0x00021000},
                                    {"1", "N2016", 0x000A1000},
                                    {"2", "c1002", 0x00020000},
                                    {"3", "N2016", 0x00081000}};
        product_data.version51_models = {"N2016"};
        product_data.zone_version_models = {"N2016"};
        product_data.exempt_all_triples = {"100"};
        product_data.exempt_ks_triples = {"406", "300"};
        product_data.model_id_key = "hwid";
        product_data.feature_flags = {{"hwz", 0x1000}, {"hwg", 0x20000}, {"hwr", 0x80000}};
    }

  private:
    ProductDataGuard guard_;
};

// Enables `journal` for the life of the object; lines() takes what was posted,
// without the time stamps.
class JournalLines {
  public:
    explicit JournalLines(debug_msg& journal) : journal_(journal) { journal_.set_enabled(true); }
    ~JournalLines() { journal_.set_enabled(false); }
    JournalLines(const JournalLines&) = delete;
    JournalLines& operator=(const JournalLines&) = delete;

    std::vector<std::string> lines() {
        std::vector<DebugRecord> records;
        journal_.take_all(records);
        std::vector<std::string> texts;
        for (const DebugRecord& record : records) {
            const std::size_t stamp_end = record.text.find("  ");
            texts.push_back(stamp_end == std::string::npos ? record.text
                                                           : record.text.substr(stamp_end + 2));
        }
        return texts;
    }

  private:
    debug_msg& journal_;
};

}  // namespace korvan::test
