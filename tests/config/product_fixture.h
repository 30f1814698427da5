// Product data for configuration tests: a small model table and sets set
// directly, restored afterwards so tests do not leak into each other.
#pragma once

#include <gtest/gtest.h>

#include "config/product_data.h"

namespace korvan::test {

class ProductDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = product_data;
        product_data = ProductData{};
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
    void TearDown() override { product_data = saved_; }

  private:
    ProductData saved_;
};

}  // namespace korvan::test
