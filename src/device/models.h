// Device models: the lookups from what a device or a configuration says about
// itself (a model id, a hardware feature mask, a reported model code) to the
// model code and the properties that follow from it. The table and the special
// code lists are product data (config/product_data.h), read-only after start.
//
// The lookups are pure and callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// The model of the first table record whose id is exactly `id`; empty if none.
std::string model_by_id(std::string_view id);

// The model of the first record with exactly these features; empty for 0 or none.
std::string model_by_features(std::uint32_t features);

// "5.1" for the models listed as such in the product data, "3.0" otherwise.
std::string model_version(std::string_view model);

}  // namespace korvan
