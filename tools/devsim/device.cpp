/*
 * Plays a device on the far end of a packet link against a host. Bytes given to receive are cut
 * into packets and answered: receipts are owed with a due time, and reply packets wait in an
 * outbox. tick moves time forward. It lets due receipts out, resends or gives up on a packet whose
 * receipt has not come, queues periodic telemetry, and starts the next outbox packet only when
 * none awaits a receipt. Everything written collects in one buffer that take_output drains. Fault
 * settings drop, delay, duplicate or damage packets by counting them, and every call takes the
 * same millisecond clock.
 */
#include "devsim/device.h"

#include <algorithm>

#include "config/config_model.h"

namespace korvan::devsim {

namespace {

// The device's own packets stay well below the three-digit length limit.
constexpr std::size_t kConfigPacketPayload = 100;
// Log records carried by each 'G' packet.
constexpr std::size_t kLogsPerPacket = 4;
// Event data bytes per 'B' block.
constexpr std::size_t kEventBlockData = 240;
// How much later the copy of a duplicated receipt leaves.
constexpr std::uint64_t kDuplicateGapMs = 50;

// substr clamps to the text, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Commands that touch the configuration, the journals or the password need a
// logged-in host; restarts, log stop and the control commands do not.
bool needs_login(std::string_view text) {
    // Any multi-line text is a batch of config lines (see handle_command), so it needs login too.
    return starts_with(text, "CF") || text == "EC" || text == "PL" || text == "MH" ||
           starts_with(text, "PS-") || text.find('\n') != std::string_view::npos;
}

// True on every every-th count: with every = 3 it fires at 3, 6, 9. Zero or a negative value turns
// the fault off. Callers pre-increment their counters, so the first count is 1.
bool nth(int every, int count) {
    return every > 0 && count % every == 0;
}

}  // namespace

// For seed 0 the xorshift state starts at 1 rather than 0, a state the xorshift never leaves.
Device::Device(DeviceSettings settings, DeviceConfig config, std::uint64_t now_ms)
    : settings_(std::move(settings)),
      config_(std::move(config)),
      password_(settings_.password),
      start_ms_(now_ms),
      random_state_(settings_.seed * 0x9E3779B97F4A7C15ULL + 1),
      telemetry_(settings_.seed) {
    if (config_.module_version().empty()) {
        config_.set_module_version(settings_.module_version);
    }
    // Copied after the module version is filled in, so a factory reset keeps it.
    factory_config_ = config_;
    // The journals' records carry 32-bit times.
    const auto now = static_cast<std::uint32_t>(settings_.clock_start);
    // Sample journals are dated from clock_start, not from now_ms.
    logs_ = sample_logs(now, settings_.log_count);
    events_ = sample_events(now, settings_.event_count);
}

// Device clock in seconds. Example: clock_start 1000, started at 5000 ms, now 8500 ms gives 1000 +
// 3 = 1003.
std::uint64_t Device::unix_time(std::uint64_t now_ms) const {
    return settings_.clock_start + (now_ms - start_ms_) / 1000;
}

// Resetting the reader drops any partial packet. Telemetry is due at once, so the first tick sends
// it.
void Device::connect(std::uint64_t now_ms) {
    connected_ = true;
    reader_.reset();
    next_telemetry_ = now_ms;
}

// Drops owed receipts, queued packets and unread output. Config, password and journals remain.
void Device::disconnect() {
    connected_ = false;
    end_exchange();
    receipts_.clear();
    last_receipt_due_ = 0;
    output_.clear();
    reader_.reset();
}

// The swap leaves output_ empty for the next writes.
Bytes Device::take_output() {
    Bytes out;
    out.swap(output_);
    return out;
}

// While silent, disconnected or restarting, bytes are dropped before the reader sees them.
// packets_received_ also counts packets lost on purpose, so the loss fault follows every packet
// that arrives.
void Device::receive(const std::uint8_t* bytes, std::size_t length, std::uint64_t now_ms) {
    if (!connected_ || faults_.silent || now_ms < restart_until_) {
        return;
    }
    std::vector<Bytes> packets;
    reader_.feed(bytes, length, packets);
    for (const Bytes& packet : packets) {
        if (nth(faults_.lose_incoming_every, ++packets_received_)) {
            ++stats_.packets_lost_in;
            continue;
        }
        handle_packet(packet, now_ms);
    }
}

void Device::handle_packet(const Bytes& packet, std::uint64_t now_ms) {
    const char type = packet_type(packet);
    const HeaderCheck check = check_header(packet);
    if (check != HeaderCheck::ok) {
        // Receipts are never answered, and a packet without a header names no type.
        if (check != HeaderCheck::no_header && type != 'A') {
            refuse(check == HeaderCheck::encrypted        ? '5'
                   : check == HeaderCheck::declared_short ? '1'
                                                          : '2',
                   now_ms);
        }
        return;
    }
    // kHeaderSize bytes of header come off; only the payload is passed on.
    const Bytes payload(packet.begin() + kHeaderSize, packet.end());
    if (type == 'A') {
        // Receipts get the whole packet, because handle_receipt judges them by total length.
        handle_receipt(packet, now_ms);
    } else if (type == 'F') {
        handle_command(std::string(payload.begin(), payload.end()), now_ms);
    } else if (type == 'B') {
        handle_block(payload, now_ms);
    } else {
        // Any other type gets a positive receipt and nothing else.
        ok(now_ms);
    }
}

// Receipts matter only while a packet awaits one; strays are ignored. A header-only receipt is
// positive, so the next outbox packet can go on the following tick.
void Device::handle_receipt(const Bytes& packet, std::uint64_t now_ms) {
    if (!awaiting_receipt_) {
        return;
    }
    if (packet.size() == kHeaderSize) {
        awaiting_receipt_ = false;
        return;
    }
    // A negative receipt: the host could not take the packet as sent.
    resend_or_give_up(now_ms);
}

void Device::handle_command(const std::string& text, std::uint64_t now_ms) {
    // Checked before any command runs, so a refused command changes nothing.
    if (settings_.require_login && !logged_in_ && needs_login(text)) {
        refuse('3', now_ms);
        return;
    }
    // Ends the exchange: drops queued packets, staged lines and any upload, and logs out.
    // Telemetry is due at once.
    if (text == "SF") {
        ok(now_ms);
        end_exchange();
        next_telemetry_ = now_ms;
    } else if (text == "EC") {
        ok(now_ms);
        // EC with nothing staged still gets its receipt but records no event.
        if (!staged_.empty()) {
            for (const auto& [key, value] : staged_) {
                // The type is the hardware's own; a write cannot change it.
                if (key != "td" && key != faults_.keep_value_of) {
                    config_.set(key, value);
                }
            }
            staged_.clear();
            note(306, 1, "Configuration saved", now_ms);
        }
    } else if (text == "PL") {
        ok(now_ms);
        queue_logs();
    } else if (text == "LS") {
        ok(now_ms);
        stop_logs();
    } else if (text == "MH") {
        ok(now_ms);
        queue_events();
    } else if (text == "RE" || text == "FR") {
        ok(now_ms);
        // The receipt is owed before the restart begins. tick lets receipts out during a restart,
        // so the host still gets it.
        restart(text == "FR", now_ms);
    } else if (starts_with(text, "PS-")) {
        const std::size_t end = text.find("\r\n");
        // The new password runs from after "PS-" to the first CRLF or the end. Example:
        // "PS-abc\r\n" finds CRLF at 6 and takes substr(3, 3) = "abc".
        const std::string next = text.substr(3, end == std::string::npos ? end : end - 3);
        if (next.empty()) {
            refuse('3', now_ms);
            return;
        }
        ok(now_ms);
        password_ = next;
        note(306, 1, "Password changed", now_ms);
    } else if (text.find('\n') != std::string::npos) {
        ok(now_ms);
        // Lines wait in staged_ until EC saves them. Lines parse_line rejects are dropped without
        // a refusal.
        for (const std::string& line : split_lines(text)) {
            std::string key;
            std::string value;
            if (DeviceConfig::parse_line(line, key, value)) {
                staged_.emplace_back(std::move(key), std::move(value));
            }
        }
    } else if (starts_with(text, "CF")) {
        // After the line blocks, so that a written key starting "CF" stays a key.
        ok(now_ms);
        queue_config_read();
    } else {
        // Control commands (outputs, partitions, expanders, ...) are taken
        // and have no effect here.
        ok(now_ms);
    }
}

// Byte 0 holds a first-block flag in its high bit and a kind in its low seven bits; byte 1 is the
// block number. A payload shorter than two bytes just gets a receipt.
void Device::handle_block(const Bytes& payload, std::uint64_t now_ms) {
    if (payload.size() < 2) {
        ok(now_ms);
        return;
    }
    const bool first = (payload[0] & 0x80) != 0;
    const std::uint8_t kind = payload[0] & 0x7F;
    const std::uint8_t number = payload[1];
    // Login: a first block 0 of kind 2 must carry 16 sealed bytes that open, with the key from the
    // current password, into exactly 8 bytes. Any other result logs out.
    if (kind == 2 && first && number == 0) {
        if (faults_.refuse_password) {
            ++stats_.logins_refused;
            refuse('3', now_ms);
            return;
        }
        const Bytes sealed(payload.begin() + 2, payload.end());
        std::vector<std::uint8_t> opened;
        if (sealed.size() == 16 &&
            open_container(sealed, login_key(password_), settings_.cipher_table, opened) &&
            opened.size() == 8) {
            logged_in_ = true;
            ++stats_.logins_accepted;
            ok(now_ms);
        } else {
            logged_in_ = false;
            ++stats_.logins_refused;
            refuse('3', now_ms);
        }
        return;
    }
    if (kind != 3 && kind != 4) {
        ok(now_ms);
        return;
    }
    // Data bytes after the two-byte block header; a zero-size block ends the upload.
    const std::size_t size = payload.size() - 2;
    if (first) {
        // A first block must be number 0. It starts a fresh upload, replacing any unfinished one,
        // and numbering goes on at 1.
        if (number != 0) {
            refuse('4', now_ms);
            return;
        }
        ok(now_ms);
        firmware_active_ = true;
        firmware_kind_ = kind;
        firmware_next_ = 1;
        firmware_size_ = size;
        if (size == 0) {
            finish_firmware();
        }
        return;
    }
    if (kind == firmware_kind_ && number == static_cast<std::uint8_t>(firmware_next_ - 1) &&
        (firmware_active_ || size == 0)) {
        // The host wrote the last block (or the end marker) again because our
        // receipt got lost or came late: acknowledged again, counted once.
        ok(now_ms);
        return;
    }
    if (!firmware_active_ || kind != firmware_kind_) {
        refuse('4', now_ms);
        return;
    }
    if (number == firmware_next_) {
        // Every slow_ack_every-th block number gets slow_ack_ms added to its receipt. With 5,
        // blocks 5, 10 and so on are late.
        const bool erase = size != 0 && nth(faults_.slow_ack_every, number);
        owe_receipt("0005A", now_ms, erase ? faults_.slow_ack_ms : 0);
        ++firmware_next_;
        if (size == 0) {
            finish_firmware();
        } else {
            firmware_size_ += size;
            if (faults_.stray_result_at_block != 0 && number == faults_.stray_result_at_block &&
                !settings_.firmware_result.empty()) {
                // A verdict out of turn: a late one of an earlier upload, say.
                queue('F', to_bytes(settings_.firmware_result));
            }
        }
    } else {
        // A skipped or future block number is refused, and the upload stays where it was.
        refuse('4', now_ms);
    }
}

// Records the total uploaded bytes and queues the configured verdict packet, if there is one.
void Device::finish_firmware() {
    firmware_active_ = false;
    stats_.firmware_bytes = firmware_size_;
    ++stats_.firmware_uploads;
    if (!settings_.firmware_result.empty()) {
        queue('F', to_bytes(settings_.firmware_result));
    }
}

// receipts_owed_ counts dropped receipts too, so drop and duplicate faults follow every receipt
// due. Example delay: receipt_delay_ms 10 and max 30 give 10 + r % 21, that is 10 to 30 ms.
void Device::owe_receipt(std::string_view content, std::uint64_t now_ms, std::uint32_t extra_ms) {
    ++receipts_owed_;
    if (nth(faults_.drop_receipt_every, receipts_owed_)) {
        ++stats_.receipts_dropped;
        return;
    }
    std::uint64_t delay = faults_.receipt_delay_ms;
    if (faults_.receipt_delay_max_ms > faults_.receipt_delay_ms) {
        // A small xorshift: the same seed gives the same delays on every machine.
        random_state_ ^= random_state_ << 13;
        random_state_ ^= random_state_ >> 7;
        random_state_ ^= random_state_ << 17;
        delay += random_state_ % (faults_.receipt_delay_max_ms - faults_.receipt_delay_ms + 1);
    }
    // One line: a receipt never overtakes one owed before it.
    const std::uint64_t due = std::max(now_ms + delay + extra_ms, last_receipt_due_);
    last_receipt_due_ = due;
    const Bytes frame = wire_frame(to_bytes(content));
    receipts_.emplace_back(due, frame);
    if (nth(faults_.duplicate_receipt_every, receipts_owed_)) {
        ++stats_.receipts_duplicated;
        // later receipts are also kept after the copy.
        last_receipt_due_ = due + kDuplicateGapMs;
        receipts_.emplace_back(last_receipt_due_, frame);
    }
}

void Device::refuse(char digit, std::uint64_t now_ms) {
    // Example: digit '3' gives the content "0007AN3".
    const std::string content = std::string("0007AN") + digit;
    owe_receipt(content, now_ms);
}

// packets_written_ counts resends as well, so the write faults follow each wire write, not each
// packet.
void Device::write_packet(const Outgoing& packet) {
    Bytes content = packet_content(packet.type, packet.payload);
    if (content.empty()) {
        return;
    }
    ++packets_written_;
    if (nth(faults_.encrypted_mark_every, packets_written_)) {
        content[0] = '1';
    }
    if (nth(faults_.wrong_length_every, packets_written_)) {
        // Declares one byte more than the content holds, capped at kMaxContent, as three ASCII
        // digits. Example: 57 bytes becomes "058".
        const std::size_t declared = std::min<std::size_t>(content.size() + 1, kMaxContent);
        content[1] = static_cast<std::uint8_t>('0' + declared / 100);
        content[2] = static_cast<std::uint8_t>('0' + declared / 10 % 10);
        content[3] = static_cast<std::uint8_t>('0' + declared % 10);
    }
    Bytes wire = wire_frame(content);
    if (nth(faults_.corrupt_every, packets_written_)) {
        wire[wire.size() / 2] ^= 0x01;
    }
    // A lost packet still counts as written and still awaits its receipt, so the receipt timeout
    // resends it.
    if (nth(faults_.lose_outgoing_every, packets_written_)) {
        ++stats_.packets_lost_out;
        return;
    }
    output_.insert(output_.end(), wire.begin(), wire.end());
}

// tries_ is 1 after the first send, so send_tries 3 allows two resends. Giving up drops the packet
// and frees the link for the outbox.
void Device::resend_or_give_up(std::uint64_t now_ms) {
    if (tries_ < settings_.send_tries) {
        ++tries_;
        ++stats_.resends;
        sent_at_ = now_ms;
        write_packet(outstanding_);
    } else {
        awaiting_receipt_ = false;
        ++stats_.packets_given_up;
    }
}

void Device::tick(std::uint64_t now_ms) {
    if (!connected_ || faults_.silent) {
        return;
    }
    // Receipts already on their way still leave during a restart.
    while (!receipts_.empty() && receipts_.front().first <= now_ms) {
        const Bytes& frame = receipts_.front().second;
        output_.insert(output_.end(), frame.begin(), frame.end());
        receipts_.pop_front();
    }
    if (now_ms < restart_until_) {
        return;
    }
    // On the first tick after a restart the mark is cleared and telemetry is due at once.
    if (restart_until_ != 0) {
        restart_until_ = 0;
        next_telemetry_ = now_ms;
    }
    // Timed from the last send or resend.
    if (awaiting_receipt_ && now_ms - sent_at_ >= settings_.receipt_timeout_ms) {
        resend_or_give_up(now_ms);
    }
    if (settings_.telemetry_period_ms != 0 && now_ms >= next_telemetry_) {
        // Normally one period after the last due time, but never sooner than half a period from
        // now. Example: period 1000, due at 1000, ticked at 5000 gives max(2000, 5500) = 5500, so
        // a late tick does not fire telemetry back to back.
        next_telemetry_ = std::max(next_telemetry_ + settings_.telemetry_period_ms,
                                   now_ms + settings_.telemetry_period_ms / 2);
        telemetry_.step();
        // The telemetry model still steps, but no new 'L' is queued while one waits in the outbox,
        // so they do not pile up.
        const bool waiting = std::any_of(outbox_.begin(), outbox_.end(),
                                         [](const Outgoing& p) { return p.type == 'L'; });
        if (!waiting) {
            TelemetryContext context;
            // Without a login requirement the device reports itself as logged in.
            context.logged_in = logged_in_ || !settings_.require_login;
            context.type = reported_type();
            context.ident = settings_.ident;
            context.unix_time = unix_time(now_ms);
            queue('L', telemetry_.payload(context));
        }
    }
    // One packet at a time: the next leaves only when the last was answered or given up.
    if (!awaiting_receipt_ && !outbox_.empty()) {
        outstanding_ = std::move(outbox_.front());
        outbox_.pop_front();
        awaiting_receipt_ = true;
        tries_ = 1;
        sent_at_ = now_ms;
        ++stats_.packets_sent;
        write_packet(outstanding_);
    }
}

// Owed receipts and unread output are left alone.
void Device::end_exchange() {
    outbox_.clear();
    awaiting_receipt_ = false;
    staged_.clear();
    firmware_active_ = false;
    logged_in_ = false;
}

void Device::restart(bool factory, std::uint64_t now_ms) {
    end_exchange();
    if (factory) {
        config_ = factory_config_;
        password_ = settings_.password;
    }
    // At least 1 ms, so restart_until_ is nonzero and marks a restart even when restart_ms is 0.
    restart_until_ = now_ms + std::max<std::uint32_t>(settings_.restart_ms, 1);
    note(305, 1, factory ? "Factory reset" : "Restart", now_ms);
}

// Sends "SV" and the module version, then the config lines, between a "bc" line with a count and a
// closing "ec-1" packet. Lines are packed into 'F' packets of about kConfigPacketPayload bytes.
// Example: 10 lines give "bc-11".
void Device::queue_config_read() {
    std::vector<std::string> lines;
    lines.push_back("SV" + config_.module_version());
    for (std::string& line : config_.read_lines()) {
        lines.push_back(std::move(line));
    }
    // A line no packet can carry is left out, and out of the count too.
    std::erase_if(
        lines, [](const std::string& line) { return kHeaderSize + line.size() + 2 > kMaxContent; });
    // The count covers every line after the "bc" line, the "ec" line included.
    std::string block = "bc-" + std::to_string(lines.size() + 1) + "\r\n";
    for (const std::string& line : lines) {
        const std::size_t added = line.size() + 2;
        // After a clear the block is empty, so a line longer than the packet budget still goes out
        // in a packet of its own.
        if (!block.empty() && block.size() + added > kConfigPacketPayload) {
            queue('F', to_bytes(block));
            block.clear();
        }
        block += line + "\r\n";
    }
    if (!block.empty()) {
        queue('F', to_bytes(block));
    }
    queue('F', to_bytes("ec-1\r\n"));
}

// Stops any earlier transfer first, so a repeated PL starts over rather than doubling. The count
// and records are marked as a log transfer, so LS can take them back out of the outbox.
void Device::queue_logs() {
    stop_logs();
    queue('F', to_bytes("TL-" + std::to_string(logs_.size())), true);
    for (Bytes& payload : log_payloads(logs_, kLogsPerPacket)) {
        queue('G', std::move(payload), true);
    }
}

void Device::stop_logs() {
    // Only the outbox is cleared; a log packet already awaiting its receipt still completes.
    std::erase_if(outbox_, [](const Outgoing& p) { return p.log_transfer; });
}

void Device::queue_events() {
    // Event blocks are not marked as a log transfer, so LS leaves them queued.
    for (Bytes& payload : event_payloads(events_, kEventBlockData)) {
        queue('B', std::move(payload));
    }
}

void Device::note(std::uint16_t event, std::uint8_t status, const std::string& log_text,
                  std::uint64_t now_ms) {
    EventRecord record;
    record.time = static_cast<std::uint32_t>(unix_time(now_ms));
    // Ids run one past the last event, starting at 1 for an empty journal.
    record.event_id = events_.empty() ? 1 : events_.back().event_id + 1;
    record.event = event;
    record.status = status;
    events_.push_back(record);
    logs_.push_back({record.time, "MS", log_text});
}

std::string Device::reported_type() const {
    // A configured type overrides the config's td value, which is otherwise reported in upper
    // case.
    if (!settings_.type.empty()) {
        return settings_.type;
    }
    std::string type;
    config_.value("td", type);
    return ascii_upper(type);
}

}  // namespace korvan::devsim
