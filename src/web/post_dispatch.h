// The POST side: the configuration download answered while the request is read,
// and the dispatcher that processes an upload after its connection has closed.
// Server thread only.
#pragma once

#include <string>

#include "web/request.h"

namespace korvan {

// Answers POST commands 2 and 3 with the configuration as a config.ini download
// (`variant` set for 3).
void write_configuration_download(std::string& answer, bool variant);

// Processes an upload whose ok answer has already been sent.
void dispatch_post(const web_request& request);

}  // namespace korvan
