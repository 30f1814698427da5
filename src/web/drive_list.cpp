/*
 * Keeps the drive sources in one file-level variable and asks the platform for the removable
 * drives on every call, so the JSON list and is_listed_drive see the drives present at that
 * moment.
 */
#include "web/drive_list.h"

#include "core/json_escape.h"

namespace korvan {
namespace {

platform::DriveSources current_sources;

}  // namespace

void use_drive_sources(const platform::DriveSources& sources) {
    current_sources = sources;
}

const platform::DriveSources& drive_sources() {
    return current_sources;
}

std::string drive_list_json() {
    // The blank after "[" is part of the answer, so an empty list gives {"result":{"disks":[ ]}}.
    std::string json = R"({"result":{"disks":[ )";
    bool first = true;
    for (const platform::Drive& drive : platform::removable_drives(current_sources)) {
        if (!first) {
            json += ',';
        }
        first = false;
        json += R"({"name":")";
        append_json_escaped(json, drive.mount_point);
        json += R"(","label":")";
        append_json_escaped(json, drive.label);
        json += "\"}";
    }
    json += "]}}";
    return json;
}

bool is_listed_drive(std::string_view folder) {
    // A trailing slash names the same folder.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    for (const platform::Drive& drive : platform::removable_drives(current_sources)) {
        if (drive.mount_point == folder) {
            return true;
        }
    }
    return false;
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !has_control_characters(name) &&
           name.find_first_of("/\\") == std::string_view::npos;
}

bool has_control_characters(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab counts as a control byte too; bytes from 0x80 up are allowed, so UTF-8 names pass.
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace korvan
