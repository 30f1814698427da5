#include "device/models.h"

#include <algorithm>
#include <mutex>

#include "config/config_model.h"
#include "config/product_data.h"
#include "core/flags.h"
#include "device/device_state.h"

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

void derive_model(DeviceState& state, std::string_view model) {
    constexpr std::int32_t kZones = 128;
    const std::string version = model_version(model);
    std::lock_guard lock(data_lock);
    set_entry(state.config, "td", ascii_upper(model));
    const auto& listed = product_data.zone_version_models;
    if (std::find(listed.begin(), listed.end(), model) != listed.end()) {
        for (std::int32_t zone = 1; zone <= kZones; ++zone) {
            state.sd.lm[zone].second = version;
        }
    }
    if (state.sd.modem.empty()) {
        state.sd.modem.push_back('0');  // empty here
    }
}

}  // namespace korvan
