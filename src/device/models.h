// Device models: the lookups from what a device or a configuration says about
// itself (a model id, a hardware feature mask, a reported model code) to the
// model code and the properties that follow from it. The table and the special
// code lists are product data (config/product_data.h), read-only after start.
//
// The lookups are pure and callable from any thread; derive_model changes the
// device state and takes data_lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

struct DeviceState;

// The model of the first table record whose id is exactly `id`; empty if none.
std::string model_by_id(std::string_view id);

// The model of the first record with exactly these features; empty for 0 or none.
std::string model_by_features(std::uint32_t features);

// "5.1" for the models listed as such in the product data, "3.0" otherwise.
// Codes are compared without regard to letter case: the device's telemetry
// arrives lower-cased.
std::string model_version(std::string_view model);

// The device reported a model other than the one known: the configuration's
// "td" entry takes the code in upper case, the zones of the models listed for
// it (in any letter case) take the model's version text, and an unknown modem version becomes "0".
void derive_model(DeviceState& state, std::string_view model);

}  // namespace korvan
