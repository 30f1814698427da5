// The serial frame reader and the packet decoder on an arbitrary byte stream
// from the device, fed in two pieces so packets straddle reads.
#include <span>
#include <vector>

#include "device/device_state.h"
#include "fuzz/fuzz_support.h"
#include "link/decoder.h"
#include "link/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvan::fuzz::prepare_process();
    korvan::fuzz::reset_between_inputs();
    const std::span<const std::uint8_t> stream(data, size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    korvan::FrameReader reader;
    std::vector<korvan::Bytes> packets;
    std::vector<korvan::FrameEvent> events;
    korvan::read_frames(reader, stream.first(cut), packets, events);
    korvan::read_frames(reader, stream.subspan(cut), packets, events);
    for (const korvan::Bytes& packet : packets) {
        korvan::decode_packet(korvan::device, packet);
    }
    return 0;
}
