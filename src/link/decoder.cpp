#include "link/decoder.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/device_blocks.h"
#include "core/text.h"
#include "device/logs.h"
#include "device/transfer_outcomes.h"
#include "link/config_transfer.h"
#include "link/firmware_upload.h"
#include "link/link_state.h"
#include "link/link_steps.h"
#include "link/packet_queue.h"
#include "link/receipt_ledger.h"
#include "link/serial_link.h"
#include "ui/journal.h"

namespace korvan {
namespace {

// Journal texts in Windows-1251.
// "Отсутсвует заголовок пакета"
constexpr std::string_view kNoHeader =
    "\xCE\xF2\xF1\xF3\xF2\xF1\xE2\xF3\xE5\xF2 \xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA "
    "\xEF\xE0\xEA\xE5\xF2\xE0";
// "Шифрование не поддерживается"
constexpr std::string_view kEncrypted =
    "\xD8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xED\xE5 "
    "\xEF\xEE\xE4\xE4\xE5\xF0\xE6\xE8\xE2\xE0\xE5\xF2\xF1\xFF";
// "Несоответствие длины пакета: заявлено %d байт, получено %d байт"
constexpr const char* kLengthMismatch =
    "\xCD\xE5\xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xE8\xE5 \xE4\xEB\xE8\xED\xFB "
    "\xEF\xE0\xEA\xE5\xF2\xE0: \xE7\xE0\xFF\xE2\xEB\xE5\xED\xEE %d \xE1\xE0\xE9\xF2, "
    "\xEF\xEE\xEB\xF3\xF7\xE5\xED\xEE %d \xE1\xE0\xE9\xF2";

constexpr std::uint8_t kEventKind = 1;

void post_packet(std::int32_t kind, const Bytes& packet) {
    post_bytes(pk7_journal, kind, packet.data(), packet.size());
}

std::string_view text_of(const Bytes& packet, std::size_t from) {
    return {reinterpret_cast<const char*>(packet.data()) + from, packet.size() - from};
}

// False (and the packet dropped) for the three header errors, each of which
// reports itself and, unless the packet was a receipt, queues a negative one.
bool header_ok(DeviceState& state, const Bytes& packet) {
    const int length = static_cast<int>(packet.size());
    if (length < 5) {
        pk7_error(kNoHeader);
        return false;
    }
    const bool receipt = packet[4] == 'A';
    if (packet[0] != '0') {
        pk7_error(kEncrypted);
        if (!receipt) {
            state.pending_n5 = true;
        }
        return false;
    }
    // Only the leading digits of the three count: "0", then atoi of bytes 1..3.
    int declared = 0;
    for (std::size_t i = 1; i < 4 && packet[i] >= '0' && packet[i] <= '9'; ++i) {
        declared = declared * 10 + (packet[i] - '0');
    }
    if (declared != length) {
        char line[160];
        std::snprintf(line, sizeof line, kLengthMismatch, declared, length);
        pk7_error(line);
        if (!receipt) {
            if (declared < length) {
                state.pending_n1 = true;
            } else {
                state.pending_n2 = true;
            }
        }
        return false;
    }
    return true;
}

void on_receipt(DeviceState& state, const Bytes& packet) {
    post_packet(kind_pk7_in_receipt, packet);
    // A receipt nobody is owed (a duplicate, or a late one already written
    // off) must not acknowledge whatever frame happens to be out.
    if (!credit_receipt()) {
        return;
    }
    if (packet.size() == 5) {
        awaiting_block_ack = false;
        config_entry_acknowledged();
        if (close_after_ack && last_frame_drops_link()) {
            close_port("device closed the connection");
            reset_all(state);
            state.sd.status = status_no_connection;
            state.logged_in = false;
        }
    } else if (packet.size() == 7 && packet[6] == '3') {
        command_queue.login_sent = false;
        command_queue.login_refused = true;
        command_queue.login_polls = 0;
    }
    busy = false;
}

void update_event_progress(DeviceState& state) {
    if (state.block_kind != kEventKind) {
        return;
    }
    state.block_received = static_cast<int>(state.block_data.size());
    if (state.block_total != 0) {
        set_status_text(state, &StatusRecord::msg,
                        std::to_string(state.block_received * 100 / state.block_total));
    }
}

// The events read cannot complete: a block of it went missing.
void fail_events_read(DeviceState& state, const std::string& why) {
    fail_read(state, Transfer::events, why);
    state.block_data.clear();
    state.block_kind = 0;
}

void on_binary_block(DeviceState& state, const Bytes& packet) {
    if (packet.size() < 7) {
        pk7_error("error: get empty binary block");
        return;
    }
    const std::uint8_t header = packet[5];
    const std::uint8_t kind = header & 0x7F;
    const std::uint8_t number = packet[6];
    const auto data_begin = packet.begin() + 7;
    const bool events_read = transfer_running(Transfer::events);
    if ((header & 0x80) != 0) {
        if (number == 0) {
            state.block_kind = kind;
            state.block_data.assign(data_begin, packet.end());
            state.block_next = 1;
            if (kind == kEventKind && packet.size() > 8) {
                const int count = packet[7] | (packet[8] << 8);
                state.block_total = count * static_cast<int>(kEventRecordSize);
                update_event_progress(state);
            }
        }
    } else if (kind == state.block_kind && number == state.block_next) {
        if (packet.size() == 7) {
            if (kind == kEventKind) {
                // The first block announced the records; all of them must be here.
                const int records = static_cast<int>(state.block_data.size()) - 2;
                const int announced = state.block_total / static_cast<int>(kEventRecordSize);
                if (records >= 0 && records == state.block_total) {
                    store_events(state, state.block_data);
                }
                end_counted_read(state, Transfer::events, records < 0 ? -1 : announced,
                                 records < 0 ? 0 : records / static_cast<int>(kEventRecordSize),
                                 "records");
                state.sd.status = status_idle;
            }
            state.block_data.clear();
        } else {
            state.block_data.insert(state.block_data.end(), data_begin, packet.end());
            state.block_next = static_cast<std::uint8_t>(state.block_next + 1);
            update_event_progress(state);
        }
    } else if (events_read && kind == kEventKind) {
        if (state.block_kind != kEventKind) {
            fail_events_read(state, "its first block is missing");
        } else if (number != static_cast<std::uint8_t>(state.block_next - 1)) {
            // The block before is the device's resend and counts once; any
            // other number means blocks went missing in between.
            fail_events_read(state, "expected block " + std::to_string(state.block_next) +
                                        ", got block " + std::to_string(number));
        }
    }
    post_packet(kind_pk7_in_event, packet);
}

void on_log_count(DeviceState& state, const Bytes& packet) {
    const std::string_view count = text_of(packet, 8);
    state.log_total = atoi_like(count);
    if (state.log_total == 0) {
        end_transfer(state, Transfer::logs, "0");
        state.sd.status = status_idle;
    } else {
        set_status_text(state, &StatusRecord::logmax, std::string(count));
    }
}

// The device writes a packet again when our receipt for it got lost: within
// one running read, a packet identical to the one before is that resend,
// taken once. Outside a read every packet is taken as it comes.
bool is_resend(Transfer transfer, const Bytes& packet) {
    if (!transfer_running(transfer)) {
        return false;
    }
    struct Last {
        std::uint64_t serial = 0;
        Bytes packet;
    };
    static std::array<Last, 2> last;  // configuration read, logs
    Last& seen = last[transfer == Transfer::logs ? 1 : 0];
    const std::uint64_t serial = transfer_serial(transfer);
    if (seen.serial == serial && seen.packet == packet) {
        pk7_error("device sent the same packet again, taken once");
        return true;
    }
    seen.serial = serial;
    seen.packet = packet;
    return false;
}

void on_text_packet(DeviceState& state, const Bytes& packet) {
    if (packet.size() > 8) {
        if (packet[5] == 'T' && packet[6] == 'L' && packet[7] == '-') {
            note_transfer_packet(Transfer::logs);
            if (!is_resend(Transfer::logs, packet)) {
                on_log_count(state, packet);
            }
            return;
        }
        if (packet[5] == 'U' && packet[6] == 'R' && (packet[7] == '0' || packet[7] == '1') &&
            packet[8] == '-') {
            take_upload_result(state, packet);
            return;
        }
    }
    post_packet(kind_pk7_in_config, packet);
    note_transfer_packet(Transfer::config_read);
    if (!is_resend(Transfer::config_read, packet)) {
        handle_config_block(packet);
    }
}

}  // namespace

void decode_packets(DeviceState& state) {
    // Taken out first: a handler that resets the device state must not pull
    // the list from under this loop.
    std::vector<Bytes> packets;
    packets.swap(state.received_packets);
    for (const Bytes& packet : packets) {
        decode_packet(state, packet);
    }
}

void decode_packet(DeviceState& state, const Bytes& packet) {
    if (port_closed()) {
        return;
    }
    if (!header_ok(state, packet)) {
        return;
    }
    const std::uint8_t type = packet[4];
    if (type != 'A') {
        send_receipt_ok();
    }
    switch (type) {
        case 'A':
            on_receipt(state, packet);
            break;
        case 'B':
            note_transfer_packet(Transfer::events);
            on_binary_block(state, packet);
            break;
        case 'F':
            on_text_packet(state, packet);
            break;
        case 'G':
            note_transfer_packet(Transfer::logs);
            post_packet(kind_pk7_in_log, packet);
            if (!is_resend(Transfer::logs, packet)) {
                handle_log_packet(state, packet);
            }
            break;
        case 'L':
            post_packet(kind_pk7_in_telemetry, packet);
            parse_telemetry(state, packet);
            recompute_status(state);
            break;
        default:
            break;
    }
}

}  // namespace korvan
