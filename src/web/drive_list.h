// The drive list answered to getdisk, and the checks that keep drive writes on
// the drives it lists. Server thread; no shared state is read.
#pragma once

#include <string>
#include <string_view>

#include "platform/drives.h"

namespace korvan {

// Where removable drives are looked up; tests and KORVAN_DRIVES_ROOT point it
// at a fake tree. Set before the server starts.
void use_drive_sources(const platform::DriveSources& sources);
const platform::DriveSources& drive_sources();

// {"result":{"disks":[ {"name":"…","label":"…"},… ]}}
std::string drive_list_json();

// Whether `folder` is the mount point of a drive the list reports now.
bool is_listed_drive(std::string_view folder);

// A file name without any folder part: no '/', no '\', not "." or "..", and
// no control character (a NUL, a CR or LF would cut or add a line wherever
// the name is written).
bool is_plain_file_name(std::string_view name);

// Whether `text` holds a byte below 0x20 or DEL.
bool has_control_characters(std::string_view text);

}  // namespace korvan
