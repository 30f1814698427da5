// The configuration operations on the process-wide device state (device/
// device_state.h): what the web queries and uploads call. Each takes data_lock
// for its whole run; the work is done by the operations on an explicit model in
// the headers named beside each one.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// config/config_loader.h: a template, configuration file or decrypted text.
void load_config_text(std::string_view text, bool merge);

// config/config_writer.h: a configuration file (false) or a template file (true).
std::string write_config_text(bool template_file);

// config/config_json.h: "configstate=" (all entries for an empty filter) and
// "updatestatus" (consumes the changes and sets the status record's update).
std::string config_state_json(std::string_view filter);
std::string config_changes_json();

// config/json_to_config.h: a posted parameter list.
void json_to_config(std::string_view body);

}  // namespace korvan
