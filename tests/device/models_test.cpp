/*
 * Tests the model lookups against a small model table that SetUp puts into product_data, with a
 * ProductDataGuard member held for each test. model_by_id matches the whole id text.
 * model_by_features returns the first row with equal features and nothing for zero. model_version
 * gives "5.1" for codes on the version list, in any letter case, and "3.0" otherwise. derive_model
 * and recompute_status are checked for the config "td" entry in capitals, for 128 zone versions on
 * zone-version models, and for a modem text set to "0" only when it is empty.
 */
#include "device/models.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "config/config_test_support.h"
#include "config/product_data.h"
#include "device/device_state.h"

namespace korvan {
namespace {

class DeviceModels : public ::testing::Test {
  protected:
    void SetUp() override {
        // Rows "0" and "3" share features 0x00021000, so only the first listed can be returned for
        // them.
        product_data.model_table = {{"0", "N2008", 0x00021000},
                                    {"1", "N2016", 0x000A1000},
                                    {"10", "c1004lt", 0x00060000},
                                    {"3", "N2016x", 0x00021000}};
        product_data.version51_models = {"N2016", "c1004lt"};
        product_data.zone_version_models = {"c1004lt"};
    }

  private:
    test::ProductDataGuard guard_;
};

struct IdCase {
    const char* id;
    const char* model;
};

class ModelById : public DeviceModels, public ::testing::WithParamInterface<IdCase> {};

TEST_P(ModelById, MatchesWholeIdText) {
    // Only the exact text matches: "01", "1 " and "" find nothing, though "1" and "10" do.
    EXPECT_EQ(model_by_id(GetParam().id), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(Ids, ModelById,
                         ::testing::Values(IdCase{"0", "N2008"}, IdCase{"10", "c1004lt"},
                                           IdCase{"1", "N2016"}, IdCase{"999", ""},
                                           IdCase{"01", ""}, IdCase{"1 ", ""}, IdCase{"", ""}));

TEST_F(DeviceModels, ModelByFeaturesTakesFirstMatch) {
    EXPECT_EQ(model_by_features(0x00021000), "N2008");
    EXPECT_EQ(model_by_features(0x00060000), "c1004lt");
    EXPECT_EQ(model_by_features(0x00000001), "");
}

TEST_F(DeviceModels, ModelByFeaturesOfZeroIsEmptyWithoutSearching) {
    // Even with a row whose features are 0, a lookup of 0 returns no model.
    product_data.model_table.push_back({"7", "Z0000", 0});
    EXPECT_EQ(model_by_features(0), "");
}

TEST_F(DeviceModels, VersionMatchesListedCodesInAnyLetterCase) {
    EXPECT_EQ(model_version("N2016"), "5.1");
    EXPECT_EQ(model_version("n2016"), "5.1") << "telemetry arrives lower-cased";
    EXPECT_EQ(model_version("C1004LT"), "5.1");
    EXPECT_EQ(model_version("N2016x"), "3.0");
    EXPECT_EQ(model_version("N2008"), "3.0");
    EXPECT_EQ(model_version(""), "3.0");
}

TEST_F(DeviceModels, TelemetryInLowerCaseStillGivesTheZonesTheirVersion) {
    // The zone list is set in capitals while the telemetry type is lower case, so the zone check
    // must ignore letter case too.
    product_data.zone_version_models = {"C1004LT"};
    DeviceState state;
    state.tmt.t00.type = "c1004lt";
    recompute_status(state);
    EXPECT_EQ(state.sd.devtype, "c1004lt");
    // Zone-version models fill 128 entries keyed 1 to 128, each with the model's version.
    ASSERT_EQ(state.sd.lm.size(), 128u);
    EXPECT_EQ(state.sd.lm[128].second, "5.1");
}

TEST_F(DeviceModels, DeriveModelSetsTypeZonesAndModem) {
    DeviceState state;
    derive_model(state, "c1004lt");
    const ConfigEntry td = find_entry(state.config, "td");
    EXPECT_EQ(td.key, "td");
    EXPECT_EQ(td.value, "C1004LT");
    ASSERT_EQ(state.sd.lm.size(), 128u);
    EXPECT_EQ(state.sd.lm.begin()->first, 1);
    EXPECT_EQ(state.sd.lm.rbegin()->first, 128);
    EXPECT_EQ(state.sd.lm[64].second, "5.1");
    EXPECT_EQ(state.sd.modem, "0");
    // Deriving the model records td without queueing anything to write to the device.
    EXPECT_TRUE(state.config.waiting_to_write_cfg.empty());
}

TEST_F(DeviceModels, DeriveModelLeavesOtherZonesAndKnownModem) {
    DeviceState state;
    state.sd.modem = "2.1";
    state.sd.lm[3].second = "x";
    // N2016 is on the version list but not the zone list, so the zone map keeps its single entry
    // and a modem text that is already set stays.
    derive_model(state, "N2016");
    EXPECT_EQ(find_entry(state.config, "td").value, "N2016");
    EXPECT_EQ(state.sd.lm.size(), 1u);
    EXPECT_EQ(state.sd.lm[3].second, "x");
    EXPECT_EQ(state.sd.modem, "2.1");
}

TEST_F(DeviceModels, ReportedModelDerivesOnlyWhenItDiffersBeyondCase) {
    DeviceState state;
    // Reported "N2016" differs from "n2016" only in case, so nothing is derived; switching to
    // c1004lt then derives td and the zone versions.
    state.sd.devtype = "n2016";
    state.tmt.t00.type = "N2016";
    recompute_status(state);
    EXPECT_FALSE(state.config.cfg.contains("td"));
    EXPECT_EQ(state.sd.modem, "");

    state.tmt.t00.type = "c1004lt";
    recompute_status(state);
    EXPECT_EQ(find_entry(state.config, "td").value, "C1004LT");
    EXPECT_EQ(state.sd.lm[1].second, "5.1");
}

}  // namespace
}  // namespace korvan
