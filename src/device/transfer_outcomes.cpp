/*
 * Tracks each long device exchange through a fixed table that pairs it with its status text
 * member, its link status, a journal name and whether silence fails it. The table is indexed
 * directly by the Transfer enum's value. start_transfer marks a transfer running and sets its text
 * to "1", and its packets refresh its silence timestamp. end_transfer, end_counted_read,
 * fail_read, watch_read_silence or fail_transfers_on_link_loss then ends it. The counting and
 * failure paths clear the running flag with exchange, so when two of them race, only the one that
 * saw the flag set writes an outcome and a journal line.
 */
#include "device/transfer_outcomes.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "core/flags.h"

#include "device/device_state.h"
#include "platform/clock.h"
#include "ui/journal.h"

namespace korvan {
namespace {

// One row per Transfer value; text points at the StatusRecord member holding the outcome, so two
// rows can share one, as the configuration read and write both use rcfg.
struct TransferInfo {
    std::string StatusRecord::*text;
    std::int32_t status;  // link status while it runs; 0 for none of its own
    const char* name;     // in journal lines
    bool watched;         // a read, failed by kReadSilenceMs of silence
};

// Row order must match the Transfer enum, since index_of casts the enum straight to an index:
// config_read 0, config_write 1, events 2, logs 3, upload 4.
constexpr std::array<TransferInfo, 5> kTransfers = {{
    {&StatusRecord::rcfg, status_reading_config, "configuration read", true},
    {&StatusRecord::rcfg, status_writing_config, "configuration write", false},
    {&StatusRecord::rmsg, status_reading_events, "events read", true},
    {&StatusRecord::rlog, status_reading_logs, "logs read", true},
    {&StatusRecord::rupd, status_firmware_upload, "file upload", false},
}};

// Zero-initialised: nothing running, no packet time and serial 0 before the first start of each
// kind.
std::array<std::atomic<bool>, kTransfers.size()> running{};
std::array<std::atomic<std::uint64_t>, kTransfers.size()> last_packet_ms{};
// Read only by fail_transfers_on_link_loss to choose "3" over "4"; cleared at each upload start
// and by reset_transfers.
std::atomic<bool> upload_delivered{false};
std::array<std::atomic<std::uint64_t>, kTransfers.size()> serials{};

std::size_t index_of(Transfer transfer) {
    return static_cast<std::size_t>(transfer);
}

std::uint64_t now_ms() {
    return platform::active_clock().now_ms();
}

// Ends a running transfer; false when it was not running (someone else ended it).
bool take_running(Transfer transfer) {
    // exchange returns the old value, so of two callers racing to end the same transfer just one
    // sees true.
    return running[index_of(transfer)].exchange(false);
}

}  // namespace

void start_transfer(Transfer transfer) {
    const std::size_t at = index_of(transfer);
    // The watch counts from the start, so a read that never gets a packet fails kReadSilenceMs
    // after starting.
    last_packet_ms[at] = now_ms();
    // A new serial keeps the decoder's resend check from matching a packet stored during the
    // previous read of this kind.
    ++serials[at];
    // Each read kind forgets the counters its previous run left in device before the new run
    // begins.
    if (transfer == Transfer::config_read) {
        device.cfg_count_base = -1;
    } else if (transfer == Transfer::logs) {
        device.log_total = 0;
    } else if (transfer == Transfer::events) {
        device.block_kind = 0;
        device.block_total = 0;
    }
    if (transfer == Transfer::upload) {
        upload_delivered = false;
    }
    // The configuration read and write share one text: a new one replaces the other.
    if (transfer == Transfer::config_read) {
        running[index_of(Transfer::config_write)] = false;
    } else if (transfer == Transfer::config_write) {
        running[index_of(Transfer::config_read)] = false;
    }
    // The flag is set after the timestamp, so watch_read_silence on the link thread cannot pair
    // the new run with the previous run's old packet time and fail it at once.
    running[at] = true;
    // Writes into the global device rather than a passed state.
    set_status_text(device, kTransfers[at].text, "1");
}

void note_transfer_packet(Transfer transfer) {
    last_packet_ms[index_of(transfer)] = now_ms();
}

void end_transfer(DeviceState& state, Transfer transfer, std::string_view outcome) {
    // Unlike the paths below, no check of the flag comes first: the outcome is written even when
    // the transfer had already ended.
    running[index_of(transfer)] = false;
    set_status_text(state, kTransfers[index_of(transfer)].text, outcome);
}

std::uint64_t transfer_serial(Transfer transfer) {
    return serials[index_of(transfer)];
}

bool end_counted_read(DeviceState& state, Transfer transfer, std::int64_t announced,
                      std::int64_t got, const char* items) {
    // A negative count means none was announced, which is never complete; announced 12, got 12
    // gives "2", while announced -1, got 0 gives "4".
    const bool complete = announced >= 0 && announced == got;
    // Already ended elsewhere (silence or link loss): the earlier outcome stays, but the caller
    // still learns whether the counts matched.
    if (!take_running(transfer)) {
        return complete;
    }
    if (complete) {
        set_status_text(state, kTransfers[index_of(transfer)].text, "2");
        return true;
    }
    set_status_text(state, kTransfers[index_of(transfer)].text, "4");
    pk7_error(std::string(kTransfers[index_of(transfer)].name) + " incomplete: expected " +
              (announced >= 0 ? std::to_string(announced) : std::string("?")) + " " + items +
              ", got " + std::to_string(got));
    return false;
}

void fail_read(DeviceState& state, Transfer transfer, const std::string& why) {
    if (!take_running(transfer)) {
        return;
    }
    set_status_text(state, kTransfers[index_of(transfer)].text, "4");
    // The link status is recomputed only while it still shows this read; a status set by other
    // work is left alone.
    if (state.sd.status == kTransfers[index_of(transfer)].status) {
        refresh_status(state, true);
    }
    pk7_error(std::string(kTransfers[index_of(transfer)].name) + " incomplete: " + why);
}

bool transfer_running(Transfer transfer) {
    return running[index_of(transfer)];
}

void note_events_fetched(DeviceState& state) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    // Any other text, including the "1" of a read still running, becomes "0".
    if (state.sd.rmsg != "4") {
        state.sd.rmsg = "0";
    }
}

void note_upload_delivered() {
    upload_delivered = true;
}

void watch_read_silence() {
    const std::uint64_t now = now_ms();
    for (std::size_t at = 0; at < kTransfers.size(); ++at) {
        const TransferInfo& info = kTransfers[at];
        // Writes and the upload are never failed by silence; a packet at 5000 ms and now 15001 ms
        // gives 10001, above 10000, so the read fails.
        if (!info.watched || !running[at] || now - last_packet_ms[at] <= kReadSilenceMs) {
            continue;
        }
        // The checks above are not atomic with the clear; exchange keeps a read ended meanwhile on
        // another path from being failed twice.
        if (!running[at].exchange(false)) {
            continue;
        }
        set_status_text(device, info.text, "4");
        if (device.sd.status == info.status) {
            refresh_status(device, true);
        }
        pk7_error(std::string(info.name) + " failed: no packet from the device for " +
                  std::to_string(kReadSilenceMs / 1000) + " s");
    }
}

void fail_transfers_on_link_loss() {
    for (std::size_t at = 0; at < kTransfers.size(); ++at) {
        // Relies on the enum values being 0 to 4 in table order.
        const auto transfer = static_cast<Transfer>(at);
        if (!take_running(transfer)) {
            continue;
        }
        // An upload counts as unconfirmed only after note_upload_delivered; otherwise it fails
        // like any other transfer.
        const bool unconfirmed = transfer == Transfer::upload && upload_delivered;
        set_status_text(device, kTransfers[at].text, unconfirmed ? "3" : "4");
        pk7_error(std::string(kTransfers[at].name) +
                  (unconfirmed ? ": every block sent, link lost before the device's verdict"
                               : " failed: link lost"));
    }
}

// Clears the flags without touching any status text or journal, so earlier outcomes stay visible.
void reset_transfers() {
    for (std::atomic<bool>& flag : running) {
        flag = false;
    }
    upload_delivered = false;
}

}  // namespace korvan
