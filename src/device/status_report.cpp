/*
 * Writes the status JSON by hand, in a fixed key order. First come `devtype` and `status`, then
 * the "statusready" and "progress" objects built by `object`, then `update`, `com` and a flat run
 * of named texts, then four numbered arrays built by `numbered_array`, and last `ident`, `date`,
 * `time` and "temp_server". The commas depend on each helper's ending: `numbered_array` always
 * ends with "],", while `object` ends with "}", so the caller adds the comma after it. The
 * function holds data_lock for the whole build, and it takes a non-const state because it rewrites
 * `sd.devtype`.
 */
#include "device/status_report.h"

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "config/config_model.h"
#include "core/flags.h"
#include "core/json_escape.h"
#include "device/device_state.h"

namespace korvan {
namespace {

// "key":[{"N":"number",...},...], the rest of each object written by `write`.
template <typename Value, typename WriteRest>
void numbered_array(std::string& out, std::string_view key,
                    const std::map<std::int32_t, Value>& entries, WriteRest write_rest) {
    // The map iterates in ascending key order, e.g. part {1:"x",3:"y"} gives
    // "part":[{"N":"1","S":"x"},{"N":"3","S":"y"}],.
    out += '"';
    out += key;
    out += "\":[";
    bool first = true;
    for (const auto& [number, value] : entries) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += '{';
        append_json_member(out, "N", std::to_string(number));
        out += ',';
        // The writers below capture `out` by reference, so they append to this same string right
        // after the "N" member.
        write_rest(value);
        out += '}';
    }
    // The trailing comma is written even for an empty map ("part":[],), because another key always
    // follows.
    out += "],";
}

// "{...}" of several members joined by commas.
void object(std::string& out, std::string_view key,
            std::initializer_list<std::pair<std::string_view, const std::string*>> members) {
    out += '"';
    out += key;
    out += "\":{";
    bool first = true;
    for (const auto& [name, value] : members) {
        if (!first) {
            out += ',';
        }
        first = false;
        // Each pointer refers to a field of `sd`, which stays locked and alive for the whole call.
        append_json_member(out, name, *value);
    }
    out += '}';
}

}  // namespace

void status_report(DeviceState& state, std::string& out) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    StatusRecord& sd = state.sd;
    // The web application expects the model code in capitals; the stored code
    // keeps that form from now on.
    sd.devtype = ascii_upper(sd.devtype);
    out.clear();
    out += "{\"result\":{";
    append_json_member(out, "devtype", sd.devtype);
    out += ',';
    // The atomic status is loaded once, so a change made by the link thread during the build
    // cannot split the value.
    append_json_member(out, "status", std::to_string(sd.status.load()));
    out += ',';
    object(out, "statusready",
           {{"rcfg", &sd.rcfg},
            {"rmsg", &sd.rmsg},
            {"rlog", &sd.rlog},
            {"rupd", &sd.rupd},
            {"rdrv", &sd.rdrv}});
    out += ',';
    object(out, "progress",
           {{"cfg", &sd.cfg_progress},
            {"msg", &sd.msg},
            {"log", &sd.log},
            {"logmax", &sd.logmax},
            {"upd", &sd.upd}});
    // Printed bare; before the first reset it is still empty, which would not be JSON.
    out += ",\"update\":";
    // `update` holds "false" or "true" and is printed without quotes.
    out += sd.update.empty() ? "false" : sd.update;
    out += ",\"com\":[";
    // `com` arrives already quoted and comma-joined, so it is inserted raw; an empty text gives
    // "com":[].
    out += sd.com;
    out += "],";
    for (const auto& [name, value] :
         std::initializer_list<std::pair<std::string_view, const std::string*>>{
             {"sim", &sd.sim},
             {"gsm", &sd.gsm},
             {"server", &sd.server},
             {"power_mode", &sd.power_mode},
             {"power_value", &sd.power_value},
             {"power_ext", &sd.power_ext},
             {"tamper", &sd.tamper},
             {"t", &sd.t},
             {"balance", &sd.balance},
             {"modem", &sd.modem},
             {"xcpu", &sd.xcpu},
             {"learnkey", &sd.learnkey}}) {
        // Every member of this run is followed by a comma, because the numbered arrays come next.
        append_json_member(out, name, *value);
        out += ',';
    }
    const auto single = [&out](const std::string& text) { append_json_member(out, "S", text); };
    // The returned writer keeps the second key by value; the literals passed in outlive the call.
    const auto pair_with = [&out](std::string_view second_key) {
        return [&out, second_key](const TwoTexts& texts) {
            append_json_member(out, "S", texts.first);
            out += ',';
            append_json_member(out, second_key, texts.second);
        };
    };
    numbered_array(out, "part", sd.part, single);
    numbered_array(out, "ext", sd.ext, pair_with("T"));
    numbered_array(out, "ok", sd.ok, single);
    numbered_array(out, "lm", sd.lm, pair_with("R"));
    // This key follows the "lm" array directly and relies on that array's trailing comma.
    append_json_member(out, "ident", sd.ident);
    out += ',';
    append_json_member(out, "date", sd.date);
    out += ',';
    append_json_member(out, "time", sd.time);
    out += ',';
    object(out, "temp_server", {{"ip", &sd.temp_server.ip}, {"port", &sd.temp_server.port}});
    out += "}}";
}

}  // namespace korvan
