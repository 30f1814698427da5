/*
 * Implements the set-up declared in the header. prepare_process runs its body once per process
 * however many inputs call it, loading product data, routing every port to an in-memory line and
 * pointing drive listing at paths that do not exist. reset_between_inputs closes the port and
 * empties the queues, transfers, frame reader and device session, so one input's state never
 * reaches the next.
 */
#include "fuzz/fuzz_support.h"

#include <memory>
#include <mutex>

#include "config/product_data.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/link_state.h"
#include "link/link_steps.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"
#include "web/drive_list.h"

namespace korvan::fuzz {

void prepare_process() {
    static std::once_flag once;
    std::call_once(once, [] {
        load_product_data(KORVAN_SOURCE_DIR "/data");
        // Every port opens on an in-memory line; no drive is ever listed.
        platform::use_port_opener(
            platform::fake_port_opener(std::make_shared<platform::FakeLine>()));
        use_drive_sources({"/nonexistent/mounts", "/nonexistent/sys", "/nonexistent/by-label"});
    });
}

void reset_between_inputs() {
    command_queue.clear();
    block_queue.clear();
    close_port();
    reset_transfers();
    reset_link_state();
    frame_reader = FrameReader{};
    reset_session(device);
    device.pending_n1 = false;
    device.pending_n2 = false;
    device.pending_n5 = false;
    device.received_packets.clear();
    {
        // Events and logs are cleared under data_lock, the same lock held when the window bench
        // fills device.events.
        std::lock_guard<std::recursive_mutex> hold(data_lock);
        device.events.clear();
        device.logs.clear();
    }
    // A stop requested while one input ran is cleared before the next.
    stop_flag = false;
}

}  // namespace korvan::fuzz
