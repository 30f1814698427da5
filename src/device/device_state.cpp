/*
 * Holds the single device state and the resets that return it to a known state. reset_all and
 * reset_session clear the status record and the configuration model under data_lock. They then
 * release the lock before reset_counters zeroes the transfer counters and calls the link reset
 * hook, which sits in an atomic slot. The full status reset calls the short one, which calls the
 * progress-text reset. store_events decodes a raw event buffer into records under data_lock.
 */
#include "device/device_state.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/flags.h"
#include "core/text.h"
#include "device/calendar.h"
#include "link/port_list.h"
#include "platform/codepage.h"

namespace korvan {

DeviceState device;

namespace {

std::atomic<LinkResetHook> link_reset_hook{nullptr};

// Counters and transfer state that both resets clear after the lock.
void reset_counters(DeviceState& state) {
    state.logged_in = false;
    state.cfg_expected = 0;
    state.cfg_received = 0;
    state.cfg_count_base = -1;
    state.block_total = 0;
    state.block_received = 0;
    state.log_total = 0;
    state.log_count = 0;
    state.block_kind = 0;
    state.block_next = 0;
    // The hook is loaded once, so the hook called is the one tested even if set_link_reset_hook
    // swaps it meanwhile; with none set, nothing is called.
    if (const LinkResetHook hook = link_reset_hook.load()) {
        hook();
    }
}

void clear_config(ConfigModel& config) {
    config.cfg.clear();
    config.update_cfg.clear();
    config.waiting_to_write_cfg.clear();
}

}  // namespace

LinkResetHook set_link_reset_hook(LinkResetHook hook) {
    // Returns the previous hook, so a caller can put it back later.
    return link_reset_hook.exchange(hook);
}

void reset_progress_texts(StatusRecord& sd) {
    // A failed or unconfirmed outcome must outlive the reset that follows a
    // lost port: the page shows it until the next transfer of its kind.
    for (std::string* text : {&sd.rcfg, &sd.rmsg, &sd.rlog, &sd.rupd}) {
        if (*text != "3" && *text != "4") {
            *text = "0";
        }
    }
    for (std::string* text : {&sd.cfg_progress, &sd.msg, &sd.log, &sd.logmax, &sd.upd}) {
        *text = "0";
    }
}

void reset_status_short(StatusRecord& sd) {
    reset_progress_texts(sd);
    sd.update = "false";
    sd.modem.clear();
    sd.xcpu.clear();
}

void reset_status_full(StatusRecord& sd, std::string ports) {
    for (std::string* text :
         {&sd.devtype, &sd.sim, &sd.gsm, &sd.server, &sd.power_mode, &sd.power_value, &sd.power_ext,
          &sd.tamper, &sd.t, &sd.balance, &sd.learnkey, &sd.ident, &sd.date, &sd.time,
          &sd.temp_server.ip, &sd.temp_server.port}) {
        text->clear();
    }
    reset_status_short(sd);
    sd.status = status_no_connection;
    // `ports` is taken by value, so a list passed as an rvalue moves in without a copy.
    sd.com = std::move(ports);
    sd.part.clear();
    sd.ext.clear();
    sd.ok.clear();
    sd.lm.clear();
}

void reset_all(DeviceState& state) {
    // The kept list: a reset never waits for a listing. It may follow the
    // release of our own port, so the watch lists afresh soon.
    std::string ports = kept_port_list();
    note_ports_changed();
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        reset_status_full(state.sd, std::move(ports));
        clear_config(state.config);
        // Only the full reset drops the telemetry; reset_session keeps it, along with the fields
        // that reset_status_full clears.
        state.tmt = Telemetry{};
    }
    reset_counters(state);
}

void reset_session(DeviceState& state) {
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        reset_status_short(state.sd);
        clear_config(state.config);
    }
    reset_counters(state);
}

// Takes no lock itself and writes only sd.status.
void refresh_status(DeviceState& state, bool port_open) {
    if (!port_open) {
        state.sd.status = status_no_port;
    } else {
        state.sd.status = state.logged_in ? status_idle : status_not_logged_in;
    }
}

// `field` picks the member, e.g. &StatusRecord::date, so one locked setter serves every text
// field.
void set_status_text(DeviceState& state, std::string StatusRecord::*field, std::string_view value) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    state.sd.*field = value;
}

void store_events(DeviceState& state, std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    state.events.clear();
    // Multi-byte fields are little-endian: the bytes 0x10 0x27 read as 0x2710, that is 10000.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at) |
                                          (static_cast<std::uint32_t>(u16(at + 2)) << 16));
    };
    // The leading 2-byte count is not trusted: the records present are read.
    for (std::size_t at = 2; at + kEventRecordSize <= bytes.size(); at += kEventRecordSize) {
        EventRecord record;
        record.time = u32(at);
        record.event_id = u32(at + 4);
        record.event = u16(at + 8);
        record.g = bytes[at + 10];
        record.z = bytes[at + 11];
        record.u = bytes[at + 12];
        record.ex = bytes[at + 13];
        record.status = bytes[at + 14];
        state.events.push_back(record);
    }
}

}  // namespace korvan
