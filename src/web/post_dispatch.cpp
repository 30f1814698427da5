#include "web/post_dispatch.h"

#include "config/cry_upload.h"
#include "config/device_config.h"
#include "core/text.h"
#include "device/device_state.h"
#include "link/firmware_upload.h"
#include "ui/journal.h"
#include "web/answers.h"
#include "web/drive_list.h"
#include "web/drive_path.h"
#include "web/received_files.h"
#include "web/request.h"

namespace korvan {
namespace {

constexpr std::string_view kConfigSet = "/tuning/device?id=-1&configset";

// The browser sends each byte of a text file as one character U+0000..U+00FF
// in UTF-8: C2 xx stands for xx, C3 xx for xx | 0x40.
std::string recover_text_bytes(std::string_view body) {
    std::string bytes;
    bytes.reserve(body.size());
    bool marked = false;
    for (const char c : body) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0xC2) {
            continue;
        }
        if (b == 0xC3) {
            marked = true;
            continue;
        }
        bytes.push_back(static_cast<char>(marked ? (b | 0x40) : b));
        marked = false;
    }
    return bytes;
}

void upload_configuration(const web_request& request, bool merge) {
    const std::string bytes = recover_text_bytes(request.body);
    if (contains(request.url, ".cry")) {
        if (accept_cry_upload(bytes)) {
            device.sd.status = status_encrypted_config;
        }
        return;
    }
    load_configuration_from_web(bytes, merge);
}

// A file for the device's removable drive: POST 71 or 73 with "&drive=".
bool is_drive_write(const web_request& request) {
    const int command = command_number(request.url);
    return (command == 71 || command == 73) && contains(request.url, "&drive=");
}

void set_drive_outcome(std::string_view outcome) {
    set_status_text(device, &StatusRecord::rdrv, outcome);
}

// Writes the body to the drive; false (with a journal line) when nothing was
// written. The folder runs up to the last "&file=", the file name after it.
bool write_to_drive(const web_request& request, bool kind_flag) {
    const std::string_view url = request.url;
    const std::size_t drive_at = url.find("&drive=") + 7;
    const std::size_t file_at = url.rfind("&file=");
    std::string_view folder = url.substr(drive_at);
    std::string_view file_name = "T_FIRM.bin";
    if (file_at != std::string_view::npos && file_at >= drive_at) {
        folder = url.substr(drive_at, file_at - drive_at);
        file_name = url.substr(file_at + 6);
    } else if (kind_flag) {
        json_error("no &file=");
        return false;
    }
    const std::string folder_path = percent_decoded(folder);
    const std::string file_path = percent_decoded(file_name);
    if (has_control_characters(file_path) || has_control_characters(folder_path)) {
        // Not echoed: the line would carry the very characters refused.
        json_error("Refused file write: control characters in the drive or file name");
        return false;
    }
    // Files go only onto a removable drive the drive list reports, by a plain name.
    if (!is_listed_drive(folder_path) || !is_plain_file_name(file_path)) {
        json_error("Refused file write outside a removable drive: " + folder_path + "/" +
                   file_path);
        return false;
    }
    return write_drive_file(folder_path + "/" + file_path, request.body);
}

void upload_device_file(const web_request& request, bool kind_flag) {
    if (!is_drive_write(request)) {
        if (!request.body.empty()) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(request.body.data());
            queue_upload({data, request.body.size()}, kind_flag);
        }
        return;
    }
    // The page had "ok" before the write: this is how it learns the outcome.
    set_drive_outcome(write_to_drive(request, kind_flag) ? "2" : "4");
}

}  // namespace

void note_upload_admitted(const web_request& request) {
    if (is_drive_write(request)) {
        set_drive_outcome("1");
    }
}

void note_upload_abandoned(const web_request& request) {
    if (is_drive_write(request)) {
        set_drive_outcome("4");
    }
}

void write_configuration_download(std::string& answer, bool variant) {
    write_answer(answer, AnswerType::config_download, write_config_text(variant));
}

void dispatch_post(const web_request& request) {
    if (request.url == kConfigSet) {
        if (!request.body.empty()) {
            json_to_config(request.body);
        }
        return;
    }
    const int command = command_number(request.url);
    if (command < 1) {
        json_error("POST UNKNOWN QUERY: " + request.url);
        return;
    }
    if ((command == 4 || command == 6) && !request.body.empty()) {
        upload_configuration(request, command == 6);
    } else if (command == 71 || command == 73) {
        upload_device_file(request, command == 73);
    }
}

}  // namespace korvan
