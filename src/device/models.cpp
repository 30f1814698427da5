#include "device/models.h"

#include <algorithm>

#include "config/product_data.h"

namespace korvan {

std::string model_by_id(std::string_view id) {
    for (const ModelRecord& record : product_data.model_table) {
        if (record.id == id) {
            return record.model;
        }
    }
    return {};
}

std::string model_by_features(std::uint32_t features) {
    if (features == 0) {
        return {};
    }
    for (const ModelRecord& record : product_data.model_table) {
        if (record.features == features) {
            return record.model;
        }
    }
    return {};
}

std::string model_version(std::string_view model) {
    const auto& list = product_data.version51_models;
    return std::find(list.begin(), list.end(), model) != list.end() ? "5.1" : "3.0";
}

}  // namespace korvan
