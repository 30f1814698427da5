/*
 * Maps what a device says about itself to a model code by scanning `product_data.model_table`
 * linearly, where the first match wins, and derives version texts from the product data's code
 * lists. The lookups only read product data. `derive_model` works out the version before taking
 * data_lock, then under the lock writes the configuration's "td" entry, the per-zone version texts
 * and the modem placeholder.
 */
#include "device/models.h"

#include <algorithm>
#include <mutex>

#include "config/config_model.h"
#include "config/product_data.h"
#include "core/flags.h"
#include "core/text.h"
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
    // Returning early keeps a table record whose features are 0 from ever matching.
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

namespace {

// Telemetry reaches us lower-cased, so a listed code matches in any case.
bool listed(const std::vector<std::string>& codes, std::string_view model) {
    return std::any_of(codes.begin(), codes.end(), [model](const std::string& code) {
        return equals_ignoring_case(code, model);
    });
}

}  // namespace

std::string model_version(std::string_view model) {
    return listed(product_data.version51_models, model) ? "5.1" : "3.0";
}

void derive_model(DeviceState& state, std::string_view model) {
    constexpr std::int32_t kZones = 128;
    const std::string version = model_version(model);
    // The version is computed before the lock, because it reads only product data.
    std::lock_guard lock(data_lock);
    set_entry(state.config, "td", ascii_upper(model));
    if (listed(product_data.zone_version_models, model)) {
        // `operator[]` inserts zones 1 to 128 that are missing. Each new zone's first text is left
        // empty, and only its second text is set.
        for (std::int32_t zone = 1; zone <= kZones; ++zone) {
            state.sd.lm[zone].second = version;
        }
    }
    // Only an empty modem text is replaced, so a version already reported is kept.
    if (state.sd.modem.empty()) {
        state.sd.modem.push_back('0');  // empty here
    }
}

}  // namespace korvan
