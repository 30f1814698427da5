/*
 * Parses the configuration the device sends and queues the configuration to write.
 * handle_config_block splits a packet's payload into lines. handle_config_line stores each value
 * in device.config, counts lines against the "bc" total and closes the read at "ec"; the block's
 * progress percent is then published. write_config checks every waiting line against the frame
 * limit, cuts the lines into blocks, queues them with the end command and clears the waiting list.
 */
#include "config/device_blocks.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "config/config_model.h"
#include "core/flags.h"
#include "core/text.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/commands.h"
#include "link/config_transfer.h"
#include "link/frames.h"
#include "link/packet_queue.h"
#include "ui/journal.h"

namespace korvan {
namespace {

// "Ключ " and " не содержит значение" in Windows-1251.
constexpr std::string_view kKeyPrefix = "\xCA\xEB\xFE\xF7 ";
constexpr std::string_view kNoValue =
    " \xED\xE5 \xF1\xEE\xE4\xE5\xF0\xE6\xE8\xF2 \xE7\xED\xE0\xF7\xE5\xED\xE8\xE5";

std::string without_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n') {
            out.push_back(c);
        }
    }
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Every stored value is also marked as received in the model.
void store(std::string_view key, std::string_view value) {
    set_entry(device.config, key, value);
    mark_received(device.config, key);
}

// A range line names at most this many keys. No device has more parameters of
// one kind; a longer range is a corrupted line, which would otherwise fill the
// memory while data_lock is held.
constexpr std::int64_t kMaxRangeKeys = 4096;

// key "first:last": the same value for prefix+first ... prefix+last.
void store_range(const std::string& key, const std::string& value) {
    // The prefix is everything before the first digit, and a key with no digit stores nothing. For
    // "ab3:5" the prefix is "ab", first is 3 and last is 5, so ab3, ab4 and ab5 all get the value.
    std::size_t digit = 0;
    while (digit < key.size() && !is_digit(key[digit])) {
        ++digit;
    }
    if (digit == key.size()) {
        return;
    }
    const std::string prefix = key.substr(0, digit);
    std::int64_t first = 0;
    for (std::size_t i = digit; i < key.size() && is_digit(key[i]); ++i) {
        first = first * 10 + (key[i] - '0');
        if (first > INT32_MAX) {
            return;
        }
    }
    const std::int64_t last = atoi_like(std::string_view(key).substr(key.find(':') + 1));
    // A last below first gives a negative difference, and the loop then stores nothing.
    if (last - first >= kMaxRangeKeys) {
        pk7_error("config range too large, not stored: " + key);
        return;
    }
    for (std::int64_t i = first; i <= last; ++i) {
        store(prefix + std::to_string(i), value);
    }
}

// The blocks of a write, each closed at the first line end past 300 bytes and
// never past the packet limit.
std::vector<std::string> cut_blocks(const WriteQueue& waiting) {
    // Starts with one empty block and drops it at the end if it stayed empty, so a list holding
    // only unwritten keys gives no blocks. A line opens a new block when it would take the current
    // one past kMaxPayload; write_config has already refused any single line longer than that.
    std::vector<std::string> blocks(1);
    for (const auto& [key, value] : waiting) {
        if (is_not_written_to_device(key)) {
            continue;
        }
        const std::string line = key + "-" + value + "\r\n";
        if (blocks.back().size() + line.size() > kMaxPayload) {
            blocks.emplace_back();
        }
        blocks.back() += line;
        // A block is closed once it has grown past kConfigBlockSize, so it ends with the line that
        // crosses 300 bytes.
        if (blocks.back().size() > kConfigBlockSize) {
            blocks.emplace_back();
        }
    }
    if (blocks.back().empty()) {
        blocks.pop_back();
    }
    return blocks;
}

}  // namespace

void handle_config_line(std::string_view line) {
    if (line.empty()) {
        return;
    }
    const std::size_t dash = line.find('-');
    if (dash == std::string_view::npos) {
        // A line without a dash is one of two things, and both are counted as received. "SV" plus
        // a version is stored as "sv" and kept as the modem version. Anything else is reported to
        // the journal as a key without a value.
        if (line.size() > 2 && line.substr(0, 2) == "SV") {
            const std::string_view version = line.substr(2);
            store("sv", version);
            device.sd.modem = std::string(version);
        } else {
            std::string text(kKeyPrefix);
            text += line;
            text += kNoValue;
            pk7_error(text);
        }
        ++device.cfg_received;
        return;
    }
    // Keys are lower-cased and stripped of CR and LF before they are compared, so "BC" and "bc"
    // are the same key.
    const std::string key = without_line_ends(ascii_lower(line.substr(0, dash)));
    if (key.empty()) {
        return;
    }
    const std::string_view rest = line.substr(dash + 1);
    if (key == "bc") {
        device.cfg_expected = atoi_like(rest);
        // The count covers the lines after this one, the "ec" line included.
        device.cfg_count_base = device.cfg_received + 1;
        store("bc", rest);
    } else if (key == "ec") {
        store("ec", "1");
        if (device.sd.status == status_reading_config) {
            device.sd.status = status_idle;
        }
        const std::int32_t base = device.cfg_count_base;
        const std::int32_t received = device.cfg_received + 1;  // this line too
        const std::int32_t expected = device.cfg_expected;
        // A negative base means no count was set up: -1 is passed as expected and the raw received
        // count is used. Otherwise, if "bc" came when received was 4, the base is 5; an "ec" at
        // received 14 reports 15 - 5 = 10 lines.
        end_counted_read(device, Transfer::config_read, base < 0 ? -1 : expected,
                         base < 0 ? received : received - base, "lines");
    } else {
        const std::string value = without_line_ends(rest);
        const std::size_t colon = key.find(':');
        // Only a colon with something after it makes a range key; a trailing colon is stored as
        // part of an ordinary key.
        if (colon != std::string::npos && colon + 1 < key.size()) {
            store_range(key, value);
        } else {
            store(key, value);
            if (key == "cs1") {
                device.sd.xcpu = value;
            }
        }
    }
    ++device.cfg_received;
}

void handle_config_block(std::span<const std::uint8_t> packet) {
    {
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        std::string line;
        // A line ends at LF or CR LF, and a lone CR stays part of the line. A last line without an
        // end is still handled after the loop.
        for (std::size_t i = 5; i < packet.size(); ++i) {
            const char c = static_cast<char>(packet[i]);
            if (c == '\n') {
                handle_config_line(line);
                line.clear();
            } else if (c == '\r' && i + 1 < packet.size() && packet[i + 1] == '\n') {
                handle_config_line(line);
                line.clear();
                ++i;
            } else {
                line.push_back(c);
            }
        }
        if (!line.empty()) {
            handle_config_line(line);
        }
        // Waiting changes are flagged to the status record only once a read is no longer in
        // progress.
        if (!device.config.update_cfg.empty() && device.sd.status != status_reading_config) {
            device.sd.update = "true";
        }
    }
    const int status = device.sd.status;
    std::string progress = "0";
    // The percent is cfg_received over cfg_expected, so 30 of 120 lines gives "25". Outside a read
    // or write, or with no expected count, it stays "0".
    if (device.cfg_expected != 0 &&
        (status == status_reading_config || status == status_writing_config)) {
        // Done in 64 bits and truncated to 32 like the status report expects,
        // without the undefined overflow of a 32-bit product.
        const auto percent = static_cast<std::int32_t>(
            static_cast<std::int64_t>(device.cfg_received) * 100 / device.cfg_expected);
        progress = std::to_string(percent);
    }
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    device.sd.cfg_progress = progress;
}

bool write_config(std::string& too_long_key) {
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    const WriteQueue& waiting = device.config.waiting_to_write_cfg;
    for (const auto& [key, value] : waiting) {
        // A line no frame can carry would be lost: nothing is sent, nothing forgotten.
        if (!is_not_written_to_device(key) && key.size() + value.size() + 3 > kMaxPayload) {
            too_long_key = key;
            pk7_error("config line too long, not sent: " + key);
            return false;
        }
    }
    const std::vector<std::string> blocks = cut_blocks(waiting);
    // Progress counts one step for each block plus one for the end command.
    start_config_progress(blocks.size() + 1);
    for (const std::string& block : blocks) {
        Bytes frame;
        build_command_frame(as_bytes(block), frame);  // never above the limit
        command_queue.push(frame, EntryKind::config_block);
    }
    command_queue.push(as_bytes(frame_end_config), EntryKind::config_end);
    device.config.waiting_to_write_cfg.clear();
    return true;
}

}  // namespace korvan
