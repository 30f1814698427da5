// Reads the parameter list the web application posts back (the shape of the
// configuration JSON) into the configuration model. Not a JSON parser: it finds
// fixed markers and splits objects by counting braces, then joins each
// parameter's sub-values back into the device's value syntax. Every parameter
// read is stored and queued for writing to the device.
//
// Called on the server thread. Takes data_lock from the first entry to the last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config_model.h"

namespace korvan {

// `body` is the request body as received (UTF-8). A body without the list
// marker changes nothing; an entry without its key or sub-value markers ends the
// reading; sub-value numbers out of order are reported and used in order.
void json_to_config(ConfigModel& model, std::string_view body);

// The objects at brace depth 1 of `text`, without their outer braces.
std::vector<std::string> split_braces(std::string_view text);

}  // namespace korvan
