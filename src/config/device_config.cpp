/*
 * Runs the configuration operations the web handlers call on the process-wide device model and
 * status record. Most of them hold data_lock around the call into the model-level function.
 * json_to_config instead leaves locking to the model-level function, which takes data_lock only
 * after splitting the body.
 */
#include "config/device_config.h"

#include <mutex>

#include "config/config_json.h"
#include "config/config_loader.h"
#include "config/config_writer.h"
#include "config/json_to_config.h"
#include "core/flags.h"
#include "device/device_state.h"

namespace korvan {

void load_config_text(std::string_view text, bool merge) {
    std::lock_guard lock(data_lock);
    load_config_text(device.config, device.sd.modem, text, merge);
}

std::string write_config_text(bool template_file) {
    std::lock_guard lock(data_lock);
    return write_config_text(device.config, device.sd.modem, template_file);
}

std::string config_state_json(std::string_view filter) {
    std::lock_guard lock(data_lock);
    return config_state_json(device.config, filter);
}

std::string config_changes_json() {
    std::lock_guard lock(data_lock);
    return config_changes_json(device.config, device.sd.update);
}

void json_to_config(std::string_view body) {
    json_to_config(device.config, body);
}

}  // namespace korvan
