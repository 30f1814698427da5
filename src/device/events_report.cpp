/*
 * Builds the two views of the event journal from `state.events`: `event_object` writes one JSON
 * object per record and `events_report` joins them into the result array, while `events_file_text`
 * writes a heading and one numbered Windows-1251 line per record. Both take data_lock before
 * walking the list, so the link thread cannot change it mid-walk. Both read bit 0x01 of the status
 * byte to choose the "E" or "R" key, but only the JSON view uses bit 0x20 to route `ex`. The file
 * labels are converted once, on first use, through a function-local static.
 */
#include "device/events_report.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "core/flags.h"
#include "core/json_escape.h"
#include "device/calendar.h"
#include "device/device_state.h"
#include "device/event_texts.h"
#include "platform/codepage.h"

namespace korvan {
namespace {

constexpr std::uint8_t kNewEventBit = 0x01;
constexpr std::uint8_t kRadioNetworkBit = 0x20;

std::string event_id_text(std::uint32_t event_id) {
    char text[16];
    // Zero-pads to eight digits, e.g. id 1234 gives "00001234"; a larger id prints in full, since
    // 16 bytes hold any 32-bit value.
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(event_id));
    return text;
}

void event_object(std::string& out, const EventRecord& event) {
    const CalendarTime time = utc_calendar(event.time);
    // The masked bit converts to bool: a set bit gives a new event, a clear one a restoral, e.g.
    // status 0x21 with code 130 gives "E130".
    const std::string key = event_key(event.status & kNewEventBit, event.event);
    const bool radio = event.status & kRadioNetworkBit;
    out += '{';
    append_json_member(out, "date", calendar_date_text(time));
    out += ',';
    append_json_member(out, "time", calendar_time_text(time));
    out += ',';
    append_json_member(out, "id", event_id_text(event.event_id));
    out += ',';
    append_json_member(out, "state", std::to_string(event.status));
    out += ',';
    append_json_member(out, "event", key);
    out += ',';
    // The table text is Windows-1251 and JSON needs UTF-8; a key missing from the table gives an
    // empty "text".
    append_json_member(out, "text", platform::cp1251_to_utf8(event_text(key)));
    out += ',';
    append_json_member(out, "part", std::to_string(event.g));
    out += ',';
    append_json_member(out, "zona", std::to_string(event.z));
    out += ',';
    append_json_member(out, "user", std::to_string(event.u));
    out += ',';
    // With the radio bit set, `ex` holds a radio network number, so "ext" reads "0" and "rnet"
    // carries it; e.g. status 0x21 and ex 3 give ext "0", rnet "3", and without the bit it is the
    // other way round.
    append_json_member(out, "ext", radio ? "0" : std::to_string(event.ex));
    out += ',';
    append_json_member(out, "rnet", radio ? std::to_string(event.ex) : "0");
    out += '}';
}

// The file's fixed Russian labels, in Windows-1251.
struct FileLabels {
    std::string heading = platform::utf8_to_cp1251("События прибора:\r\n");
    std::string partition = platform::utf8_to_cp1251(" РЗД : ");
    std::string zone = platform::utf8_to_cp1251(" ЗОНА: ");
    std::string user = platform::utf8_to_cp1251(" ПЛЗ :  ");
    // The second letter is a Latin capital A, as the device software has always written it.
    std::string expander = platform::utf8_to_cp1251(" РAСШ:  ");
};

// The static is built on the first call and never again, so each label is converted only once.
const FileLabels& file_labels() {
    static const FileLabels labels;
    return labels;
}

}  // namespace

void events_report(const DeviceState& state, std::string& out) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    out = "{\"result\":[ ";
    bool first = true;
    for (const EventRecord& event : state.events) {
        if (!first) {
            out += ',';
        }
        first = false;
        event_object(out, event);
    }
    out += "]}";
}

void events_file_text(const DeviceState& state, std::string& out) {
    // The labels are read before the lock is taken, since they never change after they are built.
    const FileLabels& labels = file_labels();
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    out = labels.heading;
    int number = 0;
    for (const EventRecord& event : state.events) {
        const CalendarTime time = utc_calendar(event.time);
        const bool is_new = event.status & kNewEventBit;
        char head[96];
        // The counter is zero-padded to three digits ("001"), and the qualifier is lower-case,
        // e.g. "e130" for a new event with code 130.
        std::snprintf(head, sizeof head, "%03d %s %s ID  :%s %c%u ", ++number,
                      calendar_date_text(time).c_str(), calendar_time_text(time).c_str(),
                      event_id_text(event.event_id).c_str(), is_new ? 'e' : 'r',
                      static_cast<unsigned>(event.event));
        out += head;
        out += event_text(event_key(is_new, event.event));
        out += labels.partition + std::to_string(event.g);
        out += labels.zone + std::to_string(event.z);
        out += labels.user + std::to_string(event.u);
        // Unlike the JSON view, the file prints `ex` under the expander label whatever the radio
        // bit says.
        out += labels.expander + std::to_string(event.ex);
        out += "\r\n";
    }
}

}  // namespace korvan
