// The device's byte stream through the real receive step: the fake port is
// opened before every input (a result or a close-after-receipt may close it)
// and replaced after it, so no byte or write outlives its input. The first
// byte puts the link in a state where more handlers have work: an upload
// waiting for its verdict, reads running, receipts owed, a pending close.
// Packet handler hits are printed at exit.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "fuzz/fuzz_support.h"
#include "link/firmware_upload.h"
#include "link/frames.h"
#include "link/link_state.h"
#include "link/link_steps.h"
#include "link/receipt_ledger.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"

namespace {

using korvan::Bytes;

enum Handler { receipt, binary, config, log_count, upload_result, log, telemetry, other, count };
constexpr const char* kHandlerNames[] = {"receipt",       "binary", "config",    "log count",
                                         "upload result", "log",    "telemetry", "other"};
std::atomic<long> hits[Handler::count];

// Which decoder handler a well-formed packet reaches (the decoder's own rules).
void count_handler(const Bytes& packet) {
    if (packet.size() < 5 || packet[0] != '0') {
        return;
    }
    int declared = 0;
    for (std::size_t i = 1; i < 4 && packet[i] >= '0' && packet[i] <= '9'; ++i) {
        declared = declared * 10 + (packet[i] - '0');
    }
    if (declared != static_cast<int>(packet.size())) {
        return;
    }
    Handler handler = other;
    switch (packet[4]) {
        case 'A':
            handler = receipt;
            break;
        case 'B':
            handler = binary;
            break;
        case 'G':
            handler = log;
            break;
        case 'L':
            handler = telemetry;
            break;
        case 'F':
            handler = config;
            if (packet.size() > 8 && packet[5] == 'T' && packet[6] == 'L' && packet[7] == '-') {
                handler = log_count;
            } else if (packet.size() > 8 && packet[5] == 'U' && packet[6] == 'R' &&
                       (packet[7] == '0' || packet[7] == '1') && packet[8] == '-') {
                handler = upload_result;
            }
            break;
        default:
            break;
    }
    ++hits[handler];
}

void print_hits() {
    std::fprintf(stderr, "frame_fuzz handler hits:");
    for (int i = 0; i < Handler::count; ++i) {
        std::fprintf(stderr, " %s %ld%s", kHandlerNames[i], hits[i].load(),
                     i + 1 < Handler::count ? "," : "\n");
    }
}

void set_up_link_state(std::uint8_t flags) {
    using korvan::Transfer;
    if ((flags & 0x01) != 0) {
        korvan::start_transfer(Transfer::upload);
        const Bytes end_marker{'~', '0', '0', '0', '7', 'B', 0x04, 0x01, 0x7F};
        korvan::note_block_written(end_marker, true);
        if ((flags & 0x40) != 0) {
            korvan::note_end_marker_acknowledged(korvan::device);
        }
    }
    if ((flags & 0x02) != 0) {
        korvan::start_transfer(Transfer::config_read);
    }
    if ((flags & 0x04) != 0) {
        korvan::start_transfer(Transfer::logs);
    }
    if ((flags & 0x08) != 0) {
        korvan::start_transfer(Transfer::events);
    }
    if ((flags & 0x10) != 0) {
        korvan::close_after_ack = true;
        korvan::note_frame_written(true);
    }
    if ((flags & 0x20) != 0) {
        korvan::note_frame_written();
        korvan::busy = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvan::fuzz::prepare_process();
    static const bool registered = [] { return std::atexit(print_hits) == 0; }();
    (void)registered;
    korvan::fuzz::reset_between_inputs();
    if (size == 0) {
        return 0;
    }
    // A fresh line per input: nothing read or written before reaches this one.
    auto line = std::make_shared<korvan::platform::FakeLine>();
    korvan::platform::use_port_opener(korvan::platform::fake_port_opener(line));
    korvan::open_port("ttyFUZZ0");
    korvan::send_sf = false;
    set_up_link_state(data[0]);
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    korvan::FrameReader reader;
    std::vector<Bytes> packets;
    std::vector<korvan::FrameEvent> events;
    korvan::read_frames(reader, stream, packets, events);
    for (const Bytes& packet : packets) {
        count_handler(packet);
    }

    line->feed(Bytes(stream.begin(), stream.end()));
    // Reads take at most 1,024 bytes: as many passes as the stream needs.
    for (std::size_t done = 0; done <= stream.size() && !korvan::port_closed();
         done += korvan::platform::kMaxPortRead) {
        korvan::receive_step();
        korvan::send_step();
    }
    korvan::fuzz::reset_between_inputs();
    return 0;
}
