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

// An upload was admitted and its body is on the way: a drive write is shown
// as running until dispatch_post or note_upload_abandoned ends it.
void note_upload_admitted(const web_request& request);

// An admitted upload will never be processed (its body stopped short): a
// drive write is shown as failed.
void note_upload_abandoned(const web_request& request);

}  // namespace korvan
