/*
 * Builds the byte payloads in which the device hands over its journals, and fills fresh journals
 * with sample history. log_line formats one log record, and log_payloads packs those lines into
 * packets that each start with a flag byte. append_event serialises one event, and event_payloads
 * cuts the serialised journal into numbered blocks followed by an empty closing block. None of the
 * functions keep state between calls.
 */
#include "devsim/records.h"

#include <algorithm>
#include <cstdio>

namespace korvan::devsim {

std::string log_line(const LogRecord& record) {
    char time[16];
    // The time is printed in upper-case hexadecimal with no padding, so 255 becomes "FF"; 16 bytes
    // hold any 32-bit value with its terminator.
    std::snprintf(time, sizeof time, "%X", static_cast<unsigned>(record.time));
    return std::string(time) + "::" + record.type + "::" + record.text;
}

std::vector<Bytes> log_payloads(const std::vector<LogRecord>& records, std::size_t per_packet) {
    std::vector<Bytes> payloads;
    // A limit of zero would never advance i, so it is raised to one line a packet.
    per_packet = std::max<std::size_t>(per_packet, 1);
    for (std::size_t i = 0; i < records.size(); i += per_packet) {
        const std::size_t end = std::min(records.size(), i + per_packet);
        // Example: five records at two a packet give packets holding records 0–1, 2–3 and 4, and
        // only the third starts with flag 1.
        Bytes payload{static_cast<std::uint8_t>(end == records.size() ? 1 : 0)};
        for (std::size_t j = i; j < end; ++j) {
            const std::string line = log_line(records[j]);
            payload.insert(payload.end(), line.begin(), line.end());
            payload.push_back(0);
        }
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

void append_event(const EventRecord& record, Bytes& out) {
    // Writes the low `width` bytes of value, lowest byte first.
    auto put = [&out](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    put(record.time, 4);
    put(record.event_id, 4);
    put(record.event, 2);
    out.push_back(record.g);
    out.push_back(record.z);
    out.push_back(record.u);
    out.push_back(record.ex);
    out.push_back(record.status);
}

std::vector<Bytes> event_payloads(const std::vector<EventRecord>& records, std::size_t block_data) {
    Bytes data;
    // The count field is two bytes, so records past the 65535th are not sent.
    const std::size_t count = std::min<std::size_t>(records.size(), 0xFFFF);
    data.push_back(static_cast<std::uint8_t>(count));
    data.push_back(static_cast<std::uint8_t>(count >> 8));
    for (std::size_t i = 0; i < count; ++i) {
        append_event(records[i], data);
    }
    block_data = std::max<std::size_t>(block_data, 1);
    std::vector<Bytes> payloads;
    std::uint8_t number = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += block_data) {
        const std::size_t end = std::min(data.size(), offset + block_data);
        // Example: three records make 2 + 45 = 47 bytes; with block_data 20 the blocks carry 20,
        // 20 and 7 bytes under numbers 0, 1 and 2, and {0x01, 3} follows. With no records, the two
        // count bytes alone still fill block 0.
        Bytes payload{static_cast<std::uint8_t>(number == 0 ? 0x81 : 0x01), number};
        payload.insert(payload.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
        payloads.push_back(std::move(payload));
        ++number;
    }
    payloads.push_back(Bytes{0x01, number});
    return payloads;
}

std::vector<LogRecord> sample_logs(std::uint32_t now, int count) {
    static const LogRecord kinds[] = {
        {0, "MS", "Power on"},
        {0, "MS", "GSM registered"},
        {0, "WN", "Low GSM signal"},
        {0, "MS", "Server connected"},
        {0, "ER", "Server not answering"},
        {0, "MS", "Configuration saved"},
    };
    std::vector<LogRecord> logs;
    for (int i = 0; i < count; ++i) {
        LogRecord record = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
        // Timestamps run oldest first, 600 seconds apart, with the last one 600 seconds before
        // now; a count of 3 gives now-1800, now-1200 and now-600.
        record.time = now - static_cast<std::uint32_t>(count - i) * 600;
        logs.push_back(record);
    }
    return logs;
}

std::vector<EventRecord> sample_events(std::uint32_t now, int count) {
    // Code, qualifier bit, partition, zone, user.
    struct Pattern {
        std::uint16_t event;
        std::uint8_t status;
        std::uint8_t g, z, u;
    };
    static const Pattern patterns[] = {
        {305, 1, 0, 0, 0}, {401, 0, 1, 0, 1}, {130, 1, 1, 3, 0}, {130, 0, 1, 3, 0},
        {401, 1, 1, 0, 1}, {301, 1, 0, 0, 0}, {301, 0, 0, 0, 0}, {627, 1, 0, 0, 0},
        {627, 0, 0, 0, 0}, {306, 1, 0, 0, 0},
    };
    std::vector<EventRecord> events;
    for (int i = 0; i < count; ++i) {
        const Pattern& p = patterns[static_cast<std::size_t>(i) % std::size(patterns)];
        EventRecord record;
        record.time = now - static_cast<std::uint32_t>(count - i) * 900;
        record.event_id = static_cast<std::uint32_t>(i + 1);
        record.event = p.event;
        record.status = p.status;
        record.g = p.g;
        record.z = p.z;
        record.u = p.u;
        events.push_back(record);
    }
    return events;
}

}  // namespace korvan::devsim
