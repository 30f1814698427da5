// Writes the configuration model as text in the grammar the loader reads: a
// configuration file (the whole configuration of one device, with its type,
// version and key strings) or a template file (no device-specific or protected
// parameters, meant to be merged into another device's configuration).
//
// Called on the server thread. Takes data_lock for the whole build.
#pragma once

#include <string>

#include "config/config_model.h"

namespace korvan {

// Every line ends with CR LF. Writing a template also blanks the address,
// counter and number parameters (xxad, xxcc, xxmn) in the model itself.
std::string write_config_text(ConfigModel& model, const std::string& modem, bool template_file);

}  // namespace korvan
