// Reads configuration texts (device templates, configuration files, decrypted
// ".cry" files) into the configuration model: replace mode empties the model,
// loads every parameter and adds the defaults; merge mode lays the parameters
// the device type's template knows over the current configuration. Every
// parameter loaded is also queued for writing to the device.
//
// Called on the server thread. Takes data_lock for the whole load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config_model.h"

namespace korvan {

// Folder of the device templates, "devs/" (relative to the working folder);
// set once at start or by tests, before any load.
extern std::string template_folder;

// template_folder + the type in upper case + ".ini".
std::string template_path(std::string_view device_type);

// Loads `text` (Windows-1251) into `model`; `modem` receives the communication
// module version of a " ver." header or an "SV" line.
void load_config_text(ConfigModel& model, std::string& modem, std::string_view text, bool merge);

// The keys a merge accepts: the lower-cased text before the first '-' of every
// complete template line holding a '-', in file order.
std::vector<std::string> template_keys(std::string_view template_text);

// The model code a configuration names by its model id or its feature flags
// (product data); empty when it names none.
std::string model_of_config(const ConfigModel& model);

}  // namespace korvan
