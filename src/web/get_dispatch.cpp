/*
 * Answers GET requests. answer_api_query first tries the fixed device queries, and a target that
 * matches none goes to the static files. A target with a command number goes through
 * refuse_without_device and then answer_command. That either queues a frame on command_queue,
 * changes device state and transfer progress, writes to a drive, or builds a download. Most
 * commands answer ok as soon as their frame is queued, and every API answer is a script answer
 * holding a JSON envelope or report.
 */
#include "web/get_dispatch.h"

#include <mutex>

#include "config/config_loader.h"
#include "config/device_blocks.h"
#include "config/device_config.h"
#include "core/files.h"
#include "core/flags.h"
#include "core/text.h"
#include "device/device_state.h"
#include "device/events_report.h"
#include "device/logs.h"
#include "device/status_report.h"
#include "device/transfer_outcomes.h"
#include "link/commands.h"
#include "link/frames.h"
#include "link/link_state.h"
#include "link/packet_queue.h"
#include "link/port_choice.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "platform/codepage.h"
#include "ui/journal.h"
#include "web/answers.h"
#include "web/device_guard.h"
#include "web/drive_list.h"
#include "web/drive_path.h"
#include "web/login.h"
#include "web/received_files.h"
#include "web/request.h"
#include "web/static_files.h"

namespace korvan {
namespace {

// Status, update and messages are compared whole; configstate, getlog, version and getdisk are
// matched as substrings, so they may carry further parameters.
constexpr std::string_view kStatusQuery = "/tuning/device?id=-1&statusdevice";
constexpr std::string_view kUpdateQuery = "/tuning/device?id=-1&updatestatus";
constexpr std::string_view kConfigStateQuery = "/tuning/device?id=-1&configstate=";
constexpr std::string_view kMessagesQuery = "/tuning/device?id=-1&getmessage";
constexpr std::string_view kLogQuery = "/tuning/device?id=-1&getlog&record=";
constexpr std::string_view kVersionQuery = "/tuning/device?id=-1&version=";
constexpr std::string_view kDiskQuery = "/tuning/device?id=-1&getdisk";
constexpr std::string_view kVersionAnswer = R"({ "result":{"version":"5.2.38","core":"win2"} })";

void answer_json(std::string& answer, std::string_view json) {
    write_answer(answer, AnswerType::script, json);
}

void queue_frame(const Bytes& frame) {
    command_queue.push(frame);
}

// Commands whose whole work is one template frame (with its value, if any).
bool queue_template(int command, std::string_view target, std::string_view parameter) {
    std::string_view value;
    // With a parameter name, the value is the text after its last occurrence, and a missing
    // parameter fails before any frame is built; an empty name leaves the value empty.
    if (!parameter.empty() && !text_after_last(target, parameter, value)) {
        return false;
    }
    Bytes frame;
    if (!command_frame(command, value, frame)) {
        return false;
    }
    queue_frame(frame);
    return true;
}

void answer_device_template(std::string_view target, std::string& answer) {
    std::string_view type;
    if (!text_after_last(target, "&devtype=", type)) {
        write_error(answer);
        return;
    }
    // The path is built before the check only for the journal line; read_whole_file is not called
    // unless type is a plain file name.
    const std::string path = template_path(type);
    std::string text;
    // The type names a file inside the template folder, nothing else.
    if (!is_plain_file_name(type) || !read_whole_file(path, text)) {
        json_error("cmd 1: no read file " + path);
        write_error(answer);
        return;
    }
    load_configuration_from_web(text, false);
    write_ok(answer);
}

// "Запись в прибор невозможна, т.к. он находится во взятом состоянии"
constexpr std::string_view kArmedDescription =
    "\xC7\xE0\xEF\xE8\xF1\xFC \xE2 \xEF\xF0\xE8\xE1\xEE\xF0 \xED\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED"
    "\xE0, \xF2.\xEA. \xEE\xED \xED\xE0\xF5\xEE\xE4\xE8\xF2\xF1\xFF \xE2\xEE \xE2\xE7\xFF\xF2\xEE"
    "\xEC \xF1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE8";

void answer_drive_write(std::string_view target, std::string& answer) {
    std::string_view folder_text;
    const bool given = text_after_last(target, "&drive=", folder_text);
    // Decoded before the check, so "%20" in the page's folder matches a blank in the drive list's
    // mount point.
    const std::string folder = percent_decoded(folder_text);
    if (!given || !is_listed_drive(folder)) {
        json_error("cmd 5: not a removable drive: " + folder);
        write_error(answer);
        return;
    }
    // A lock.txt on the drive stops the write with kArmedDescription, and clock.txt and CONFIG.INI
    // are left untouched.
    if (file_exists(folder + "/lock.txt")) {
        answer_json(answer, error_envelope(kArmedDescription));
        return;
    }
    // A failed clock.txt write is only journaled; the CONFIG.INI write still runs and alone
    // decides ok or error.
    if (!replace_whole_file(folder + "/clock.txt", "")) {
        json_error("error write file " + folder + "/clock.txt");
    }
    if (write_drive_file(folder + "/CONFIG.INI", write_config_text(false))) {
        write_ok(answer);
    } else {
        write_error(answer);
    }
}

void answer_port_choice(std::string_view target, std::string& answer) {
    std::string_view name;
    // Without a &com= parameter the port is closed and the device state reset; an empty &com=
    // value gets a script answer with an empty body.
    if (!text_after_last(target, "&com=", name)) {
        close_port();
        reset_all(device);
        write_ok(answer);
        return;
    }
    if (name.empty()) {
        answer_json(answer, "");
        return;
    }
    // A name outside the offered list gets the port error before open_port, so the current port is
    // not touched.
    if (!is_offered_port(name)) {
        json_error("cmd 11: not an offered serial port: " + std::string(name));
        answer_json(answer, port_error_envelope());
        return;
    }
    if (!open_port(std::string(name))) {
        answer_json(answer, port_error_envelope());
        return;
    }
    // After a successful open the device state is reset, the login dropped and restart_sf queued.
    reset_all(device);
    device.logged_in = false;
    queue_frame(Bytes(restart_sf.begin(), restart_sf.end()));
    write_ok(answer);
}

// "Параметр KEY слишком длинный для записи в прибор"
std::string too_long_description(const std::string& key) {
    // Only the fixed text is converted; key is inserted as it is, taken to be Windows-1251
    // already.
    return platform::utf8_to_cp1251("Параметр ") + key +
           platform::utf8_to_cp1251(" слишком длинный для записи в прибор");
}

void answer_config_transfer(int command, std::string& answer) {
    // With no port the answer is the port error, and no status or transfer state is changed.
    if (port_closed()) {
        answer_json(answer, port_error_envelope());
        return;
    }
    // Command 31 writes the configuration to the device and 32 reads it; both set the progress to
    // "0" and start their transfer before answering.
    if (command == 31) {
        // Started before anything is queued: the device may take it all at once.
        device.sd.status = status_writing_config;
        device.cfg_received = 0;
        set_status_text(device, &StatusRecord::cfg_progress, "0");
        start_transfer(Transfer::config_write);
        std::string key;
        // When write_config fails it names the offending key; the write transfer is then ended
        // with "4" and the status refreshed before the error answer is written.
        if (!write_config(key)) {
            end_transfer(device, Transfer::config_write, "4");
            refresh_status(device, true);
            answer_json(answer, error_envelope(too_long_description(key)));
            return;
        }
    } else {
        reset_session(device);
        device.sd.status = status_reading_config;
        set_status_text(device, &StatusRecord::cfg_progress, "0");
        start_transfer(Transfer::config_read);
        queue_frame(Bytes(frame_read_config.begin(), frame_read_config.end()));
    }
    write_ok(answer);
}

// "Имя файла содержит управляющие символы"
std::string control_characters_description() {
    return platform::utf8_to_cp1251("Имя файла содержит управляющие символы");
}

// build fills the text from the current device state; logs_file_text and events_file_text are the
// two builders used here.
void answer_download(std::string_view target, std::string& answer,
                     void (*build)(const DeviceState&, std::string&)) {
    std::string_view name;
    if (!text_after_last(target, "&name=", name)) {
        write_error(answer);
        return;
    }
    // The name goes into a header line: a CR or LF in it would end that line
    // and start another of the sender's choosing.
    if (has_control_characters(name)) {
        json_error("Refused download name with control characters");
        answer_json(answer, error_envelope(control_characters_description()));
        return;
    }
    std::string text;
    build(device, text);
    write_named_download(answer, name, text);
}

// A missing &text= value or a frame that cannot be built answers error and queues nothing.
void answer_free_command(std::string_view target, std::string& answer) {
    std::string_view text;
    Bytes frame;
    if (!text_after_last(target, "&text=", text) || !build_command_frame(as_bytes(text), frame)) {
        write_error(answer);
        return;
    }
    queue_frame(frame);
    write_ok(answer);
}

// The command table; every number it does not know answers "error".
void answer_command(int command, std::string_view target, std::string& answer) {
    // done starts true, so 72 and 74 answer ok, and 81, 82 and 91 ignore queue_template's result
    // and answer ok as well.
    bool done = true;
    switch (command) {
        case 1:
            return answer_device_template(target, answer);
        case 5:
            return answer_drive_write(target, answer);
        case 11:
            return answer_port_choice(target, answer);
        case 12:
            return answer_login(target, answer);
        case 23:
            return answer_new_password(target, answer);
        case 31:
        case 32:
            return answer_config_transfer(command, answer);
        case 13:
        case 14:
        case 42:
        case 46:
        case 83:
            done = queue_template(command, target, "");
            break;
        case 21:
        case 22:
            done = queue_template(command, target, "");
            // Commands 21 and 22 set close_after_ack whatever queue_template returned.
            close_after_ack = true;
            break;
        case 41:
            done = queue_template(command, target, "&speed=");
            break;
        case 43:
        case 44:
            done = queue_template(command, target, "&ext=");
            break;
        case 45:
            done = queue_template(command, target, "&radio=");
            break;
        case 51:
        case 52:
            done = queue_template(command, target, "&ok=");
            break;
        case 61:
        case 62:
            done = queue_template(command, target, "&zona=");
            break;
        case 63:
            done = queue_template(command, target, "&part=");
            break;
        case 72:
        case 74:
            break;
        case 81: {
            {
                // Only the clearing of device.logs is held under data_lock; the status, count and
                // transfer start follow outside it.
                std::lock_guard hold(data_lock);
                device.logs.clear();
            }
            device.sd.status = status_reading_logs;
            device.log_count = 0;
            start_transfer(Transfer::logs);
            queue_template(command, target, "");
            break;
        }
        case 82:
            queue_template(command, target, "");
            // The frame is queued first, then the status goes back to idle and the log transfer
            // ends with "0".
            device.sd.status = status_idle;
            end_transfer(device, Transfer::logs, "0");
            break;
        case 84:
            return answer_download(target, answer, logs_file_text);
        case 91:
            device.sd.status = status_reading_events;
            start_transfer(Transfer::events);
            queue_template(command, target, "");
            break;
        case 92:
            return answer_download(target, answer, events_file_text);
        case 100:
            return answer_free_command(target, answer);
        default:
            done = false;
            break;
    }
    if (done) {
        write_ok(answer);
    } else {
        write_error(answer);
    }
}

// The logs page query: "record=FIRST&...=COUNT". Without the '&' it is no logs query.
bool answer_log_page(std::string_view target, std::string& answer) {
    // Called only after contains(target, kLogQuery), so find succeeds and +7 skips "record=".
    const std::size_t at = target.find("record=");
    const std::string_view record = target.substr(at + 7);
    const std::size_t amp = record.find('&');
    if (amp == std::string_view::npos) {
        return false;
    }
    std::string_view second = record;
    // second defaults to the whole record and takes the text after its last '='; for
    // "record=40&count=20", record is "40&count=20", the first number is 40 and the second is 20.
    text_after_last(record, "=", second);
    std::string json;
    logs_report(device, json, atoi_like(record.substr(0, amp)), atoi_like(second));
    answer_json(answer, json);
    return true;
}

// API queries in their matching order. Returns false when none matched.
bool answer_api_query(std::string_view target, std::string& answer) {
    // While the device status shows no connection, each status query also enumerates the ports
    // before the report is built.
    if (target == kStatusQuery) {
        if (device.sd.status == status_no_connection) {
            enumerate_ports(device);
        }
        std::string json;
        status_report(device, json);
        answer_json(answer, json);
        return true;
    }
    if (target == kUpdateQuery) {
        answer_json(answer, config_changes_json());
        return true;
    }
    // Any command number of 1 or more is answered here, refused or unknown alike, so it never
    // falls through to later queries or the static files.
    if (const int command = command_number(target); command >= 1) {
        if (!refuse_without_device(command, answer)) {
            answer_command(command, target, answer);
        }
        return true;
    }
    if (contains(target, kConfigStateQuery)) {
        std::string_view filter;
        text_after_last(target, "=", filter);
        answer_json(answer, config_state_json(filter));
        return true;
    }
    if (target == kMessagesQuery) {
        std::string json;
        events_report(device, json);
        answer_json(answer, json);
        // note_events_fetched runs only after the report has been written into the answer.
        note_events_fetched(device);
        return true;
    }
    // A log query without '&' after record= is not answered here and falls through to the next
    // checks.
    if (contains(target, kLogQuery) && answer_log_page(target, answer)) {
        return true;
    }
    if (contains(target, kVersionQuery)) {
        answer_json(answer, kVersionAnswer);
        return true;
    }
    if (contains(target, kDiskQuery)) {
        answer_json(answer, drive_list_json());
        return true;
    }
    return false;
}

}  // namespace

void dispatch_get(std::string_view target, std::string& answer, StreamedFile* streamed) {
    // streamed is used only on the static path; an API answer is always whole in answer.
    if (answer_api_query(target, answer)) {
        return;
    }
    answer_static_or_unknown(target, answer, streamed);
}

}  // namespace korvan
