// The one process-wide record of the attached device: its configuration, the
// telemetry last received, the status texts the status report prints, the
// event and log lists, a running binary transfer and the link's flags.
//
// The link thread fills it from the device's packets; the server thread reads
// it for the web application and changes some fields when it starts an
// operation; the debug window shows it.
//
// Locking: data_lock (core/flags.h) guards everything here except the fields
// declared atomic. Every text and map of `sd` is written and read under it, so
// a report never sees a half-written text: callers holding no lock use
// set_status_text. `sd.status`, the link flags and the counters are atomics,
// written by either thread without the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_model.h"

namespace korvan {

// Link status codes (`sd.status`).
enum LinkStatus : std::int32_t {
    status_initial = 0,        // nothing done since start
    status_no_connection = 1,  // reset, silence, device closed, port lost
    status_not_logged_in = 2,  // the device answers
    status_idle = 3,           // logged in, no transfer running
    status_reading_config = 4,
    status_writing_config = 5,  // back to idle when the command queue runs empty
    status_reading_logs = 6,
    status_reading_events = 7,
    status_firmware_upload = 8,
    status_login_code_2 = 9,  // the device's login state in telemetry is 2
    status_no_port = 10,
    status_encrypted_config = 11,  // waits for the password of an uploaded file
};

// Telemetry staging: set by parse_telemetry, consumed (emptied) by
// recompute_status. Maps are keyed by the device's text.
struct Telemetry {
    struct {
        std::string n;  // login state; not consumed
        std::string type;
    } t00;
    std::string t01;
    struct {
        std::string id1, id2;
    } t02;
    std::string t03;
    std::string t04;
    struct {
        std::string n, v;
        std::string ex;  // UTF-8
    } t05;
    std::map<std::string, std::string> t06;
    std::map<std::string, std::string> t07;
    std::map<std::string, std::string> t08;
    struct {
        std::string p, a;  // comma-separated numbers
    } t09;
    std::map<std::string, std::string> t10;
    std::map<std::string, std::string> t11;
    std::string t12;
    std::string t13;
    std::string t14;
    std::string t15;
    std::string t16;  // seconds since 1970, decimal
    struct {
        std::string ip, p;
    } t17;
};

// One entry of the device's event journal, 15 bytes little-endian on the wire.
struct EventRecord {
    std::uint32_t time = 0;  // seconds since 1970-01-01, device clock
    std::uint32_t event_id = 0;
    std::uint16_t event = 0;  // event code
    std::uint8_t g = 0;       // partition
    std::uint8_t z = 0;       // zone
    std::uint8_t u = 0;       // user
    std::uint8_t ex = 0;      // expander, or radio network when status bit 0x20
    std::uint8_t status = 0;  // bit 0x01 new event (else restoral), bit 0x20 radio
};
constexpr std::size_t kEventRecordSize = 15;

struct TwoTexts {
    std::string first;
    std::string second;
};

struct ServerAddress {
    std::string ip;
    std::string port;
};

// What the status report prints. Texts are Windows-1251 except `power_ext`.
struct StatusRecord {
    std::string devtype;
    std::atomic<std::int32_t> status{status_initial};
    // Outcomes of the transfers (device/transfer_outcomes.h).
    std::string rcfg;  // configuration: "1" running, "2" finished, "4" failed
    std::string rmsg;  // events: "1" requested, "2" ended, "0" fetched, "4" failed
    std::string rlog;  // logs: "1" requested, "0" stopped or none, "2" ended, "4" failed
    std::string rupd;  // upload: "1" running, "2" done, "4" failed, "3" no verdict
    // A file for the removable drive (POST 71/73 with &drive=), answered before
    // it is written: "1" on its way, "2" written, "4" not written. Not the
    // device's: no reset of the link touches it.
    std::string rdrv = "0";
    std::string cfg_progress;
    std::string msg;
    std::string log;
    std::string logmax;
    std::string upd;
    std::string update;  // "false" or "true", printed bare
    std::string com;     // quoted, comma-joined port names (port discovery)
    std::string sim;
    std::string gsm;
    std::string server;
    std::string power_mode;
    std::string power_value;
    std::string power_ext;
    std::string tamper;
    std::string t;
    std::string balance;
    std::string modem;
    std::string xcpu;
    std::string learnkey;
    std::map<std::int32_t, std::string> part;
    std::map<std::int32_t, TwoTexts> ext;  // "S", "T"
    std::map<std::int32_t, std::string> ok;
    std::map<std::int32_t, TwoTexts> lm;  // "S", "R"
    std::string ident;
    std::string date;
    std::string time;
    ServerAddress temp_server;
};

struct DeviceState {
    ConfigModel config;
    Telemetry tmt;
    std::vector<EventRecord> events;
    std::vector<std::string> logs;  // log records as the device sent them

    // Binary transfer, link thread only.
    std::atomic<std::uint8_t> block_kind{0};
    std::vector<std::uint8_t> block_data;
    std::atomic<std::uint8_t> block_next{0};

    std::atomic<bool> logged_in{false};
    std::atomic<bool> pending_n1{false};
    std::atomic<bool> pending_n2{false};
    std::atomic<bool> pending_n5{false};

    StatusRecord sd;

    // Packets cut by the receive step, emptied by the decoder (link thread).
    std::vector<std::vector<std::uint8_t>> received_packets;

    std::atomic<std::int32_t> cfg_expected{0};
    std::atomic<std::int32_t> cfg_received{0};
    // cfg_received just after this read's "bc" line; -1 while no count was announced.
    std::atomic<std::int32_t> cfg_count_base{-1};
    std::atomic<std::int32_t> block_total{0};
    std::atomic<std::int32_t> block_received{0};
    std::atomic<std::int32_t> log_total{0};  // announced by the device; 0 unknown
    std::atomic<std::int32_t> log_count{0};  // log records received
};

extern DeviceState device;

// Full reset: status record (with port discovery), configuration, telemetry,
// login, counters and transfer state, and the link's own reset hook.
void reset_all(DeviceState& state);
// Before a configuration read: like reset_all, but the short status reset and
// the telemetry kept.
void reset_session(DeviceState& state);

// The status record resets; the caller holds data_lock. `ports` is the port
// discovery text for `com`.
void reset_status_full(StatusRecord& sd, std::string ports);
void reset_status_short(StatusRecord& sd);
// The "ready" and progress texts to "0", except a "ready" text holding a
// failed ("4") or unconfirmed ("3") outcome; the caller holds data_lock.
void reset_progress_texts(StatusRecord& sd);

// no port -> 10, else logged in -> 3, else 2.
void refresh_status(DeviceState& state, bool port_open);

// One "L" packet (5 header bytes, then CR LF terminated lines): into `tmt`.
void parse_telemetry(DeviceState& state, std::span<const std::uint8_t> packet);
// Moves the staged telemetry into the status record.
void recompute_status(DeviceState& state);

// A completed event transfer: a 2-byte count, then 15-byte records.
void store_events(DeviceState& state, std::span<const std::uint8_t> bytes);

// Sets one text of the status record under data_lock, e.g.
// set_status_text(device, &StatusRecord::rupd, "2").
void set_status_text(DeviceState& state, std::string StatusRecord::*field, std::string_view value);

// The link registers what a full reset must clear on its side (the
// close-after-receipt flag); the device layer cannot name the link's variables.
// Returns the hook it replaces.
using LinkResetHook = void (*)();
LinkResetHook set_link_reset_hook(LinkResetHook hook);

}  // namespace korvan
