#include "web/received_files.h"

#include "config/device_config.h"
#include "core/files.h"
#include "device/device_state.h"
#include "link/serial_link.h"
#include "ui/journal.h"
#include "ui/loaded_files.h"

namespace korvan {

void load_configuration_from_web(std::string_view text, bool merge) {
    load_config_text(text, merge);
    capture_loaded_file(text);
    refresh_status(device, !port_closed());
}

bool write_drive_file(const std::string& path, const std::string& bytes) {
    // A second try for a stick that was busy for a moment; deleting the old
    // file first, as a simpler writer might, would lose it when both fail.
    if (replace_whole_file(path, bytes) || replace_whole_file(path, bytes)) {
        return true;
    }
    json_error("error write file " + path);
    return false;
}

}  // namespace korvan
