// Firmware upload of 1 MiB through the real link thread to a peer on a
// pseudo-terminal that acknowledges every block at once; then the link
// thread's CPU use while the port is open and idle.
//
//   link_upload_bench [size_bytes] [idle_seconds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "device/device_state.h"
#include "link/firmware_upload.h"
#include "link/link_thread.h"
#include "link/packet_queue.h"
#include "link/pty_peer.h"
#include "link/serial_link.h"
#include "platform/pty.h"
#include "ui/journal.h"

namespace {

using korvan::device;
using Clock = std::chrono::steady_clock;

// Polls `done` once per millisecond and returns true as soon as it holds, or false once `limit`
// has passed; the captureless lambda given to it below converts to this plain function pointer.
bool wait_for(bool (*done)(), std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Start of every link pass, kept by the link thread itself (room for 1e6).
std::vector<Clock::time_point> pass_starts;
// The count is published with release after the slot is written, so a reader that loads it with
// acquire sees every start time below it.
std::atomic<std::size_t> pass_count{0};

// Runs on the link thread at each pass, as the link pass observer installed in main; only that
// thread writes, so the relaxed load of its own count is enough. Once all the prepared slots are
// filled, further passes are neither stored nor counted.
void note_pass() {
    const std::size_t at = pass_count.load(std::memory_order_relaxed);
    if (at < pass_starts.size()) {
        pass_starts[at] = Clock::now();
        pass_count.store(at + 1, std::memory_order_release);
    }
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument the image is 1 << 20 = 1 048 576 bytes.
    const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1u << 20;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 5;

    korvan::pk7_error_journal.set_enabled(true);
    korvan::platform::PtyPair pty;
    if (!korvan::platform::open_pty(pty)) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    // The slots must exist before the observer is installed and the link thread started, because
    // note_pass only checks against size() and never grows the vector.
    pass_starts.resize(1000000);
    korvan::link_pass_observer = &note_pass;
    std::thread link(korvan::link_thread_main);
    // If the port cannot be opened, the link thread is already running, so it is stopped and
    // joined before returning.
    if (!korvan::open_port(pty.slave_path)) {
        std::fprintf(stderr, "cannot open %s\n", pty.slave_path.c_str());
        korvan::stop_flag = true;
        link.join();
        return 1;
    }
    korvan::test::PtyPeer peer(pty.master);
    peer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the restart goes out

    // The image is a fixed pattern computed from each byte's index, so every run uploads the same
    // bytes.
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) {
        image[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    // Tick and pass counters are sampled before the upload is queued, so the differences below
    // cover only the upload.
    const std::uint64_t ticks_before = korvan::link_ticks.load();
    const std::size_t passes_before = pass_count.load(std::memory_order_acquire);
    const auto start = Clock::now();
    korvan::queue_upload(image, false);
    const bool finished =
        wait_for([] { return korvan::block_queue.empty() && device.sd.status == 3; },
                 std::chrono::seconds(600));
    const double upload_seconds = seconds_since(start);
    const std::uint64_t ticks = korvan::link_ticks.load() - ticks_before;
    const std::size_t passes_after = pass_count.load(std::memory_order_acquire);
    // Tick lengths during the upload: from one pass's start to the next's.
    std::vector<double> tick_ms;
    // Each interval runs from one recorded pass start to the next, starting with the first pass
    // recorded after the upload began.
    for (std::size_t i = passes_before + 1; i < passes_after; ++i) {
        tick_ms.push_back(
            std::chrono::duration<double, std::milli>(pass_starts[i] - pass_starts[i - 1]).count());
    }
    // Full pieces plus one, plus one more for a partial piece: a size of 10 with a piece of 4
    // gives 2 + 1 + 1 = 4.
    const std::size_t blocks =
        size / korvan::kUploadPiece + 1 + (size % korvan::kUploadPiece != 0 ? 1 : 0);
    const std::size_t acknowledged = peer.count('B');

    // Idle: port open, nothing queued, the peer silent.
    const std::clock_t cpu_before = std::clock();
    // std::clock counts CPU time for the whole process, so the idle figure also includes the
    // peer's thread and this sleeping main thread.
    const auto idle_start = Clock::now();
    const std::uint64_t idle_ticks_before = korvan::link_ticks.load();
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const double idle_cpu = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    const double idle_wall = seconds_since(idle_start);
    const std::uint64_t idle_ticks = korvan::link_ticks.load() - idle_ticks_before;

    // The link thread is stopped before the peer and the master side are closed, so its last
    // passes still have a peer to talk to.
    korvan::stop_flag = true;
    link.join();
    peer.stop();
    korvan::platform::pty_close(pty.master);

    std::string rupd;
    {
        std::lock_guard<std::recursive_mutex> hold(korvan::data_lock);
        rupd = device.sd.rupd;
    }
    std::printf("upload: %zu bytes, %zu blocks (%zu seen by the peer), %s, rupd %s\n", size, blocks,
                acknowledged, finished ? "finished" : "NOT FINISHED", rupd.c_str());
    std::printf("upload: %.3f s, %.0f bytes/s (%.1f KiB/s)\n", upload_seconds,
                static_cast<double>(size) / upload_seconds,
                static_cast<double>(size) / upload_seconds / 1024.0);
    std::printf("upload: %llu link ticks, %.3f blocks per tick, %.3f ms per tick\n",
                static_cast<unsigned long long>(ticks),
                static_cast<double>(blocks) / static_cast<double>(ticks),
                upload_seconds * 1000.0 / static_cast<double>(ticks));
    // Passes that start less than 0.5 ms after the previous one are counted as catch-up passes.
    const auto catch_up =
        std::count_if(tick_ms.begin(), tick_ms.end(), [](double ms) { return ms < 0.5; });
    std::printf(
        "upload: tick median %.3f ms, p99 %.3f ms, max %.3f ms (%zu ticks timed, %ld "
        "catch-up passes under 0.5 ms)\n",
        percentile(tick_ms, 0.5), percentile(tick_ms, 0.99), percentile(tick_ms, 1.0),
        tick_ms.size(), static_cast<long>(catch_up));
    std::printf("idle: %.2f s, %llu ticks, process CPU %.3f s = %.2f %% of one core\n", idle_wall,
                static_cast<unsigned long long>(idle_ticks), idle_cpu,
                100.0 * idle_cpu / idle_wall);
    // Exit 2 means the upload did not finish within 600 s; exit 1 is reserved for pty or port
    // setup failures.
    return finished ? 0 : 2;
}
