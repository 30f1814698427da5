// The debug window's timer tick while firmware uploads of 1 MiB run one after
// another through the real link thread, with every record kind switched on:
// time per tick, records per second shown, and the process's memory over the
// run (the lists are bounded, so it must level off). Then the data tree tab
// rebuilt over 10,000 configuration keys and 10,000 events.
//
//   window_tick_bench [seconds=60]
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_model.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "link/firmware_upload.h"
#include "link/frames.h"
#include "link/link_thread.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/pty.h"
#include "ui/journal.h"
#include "ui/window/korvan_dlg.h"
#include "ui/window/record_list_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the number on the VmRSS line of /proc/self/status, which is in KiB; atol skips the
// spaces after the six-character prefix and stops at " kB", so "VmRSS:   51234 kB" gives 51234. It
// returns -1 when no such line is found.
long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// The device side: acknowledges every frame at once and keeps nothing, so the
// process's memory is the core's and the window's.
class AckingPeer {
  public:
    explicit AckingPeer(int master) : master_(master) {}
    void start() {
        // Each read waits at most 20 ms, so a stop is noticed within about that time; any read
        // result other than data or a timeout ends the thread.
        thread_ = std::thread([this] {
            korvan::FrameReader reader;
            std::uint8_t buffer[4096];
            std::vector<korvan::Bytes> packets;
            std::vector<korvan::FrameEvent> events;
            while (running_) {
                std::size_t got = 0;
                const auto result =
                    korvan::platform::pty_read(master_, buffer, sizeof buffer, 20, got);
                if (result == korvan::platform::PtyRead::timeout) {
                    continue;
                }
                if (result != korvan::platform::PtyRead::data) {
                    break;
                }
                packets.clear();
                events.clear();
                korvan::read_frames(reader, {buffer, got}, packets, events);
                for (const korvan::Bytes& packet : packets) {
                    // A receipt_ok is written for every decoded packet longer than four bytes
                    // whose fifth byte is not 'A', so the peer never answers a receipt; packets of
                    // four bytes or fewer get no answer.
                    if (packet.size() > 4 && packet[4] != 'A') {
                        korvan::platform::pty_write(
                            master_,
                            reinterpret_cast<const std::uint8_t*>(korvan::receipt_ok.data()),
                            korvan::receipt_ok.size());
                    }
                }
            }
        });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    int master_;
    // Starts true, so the loop runs as soon as start is called; stop sets it false and then joins.
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Per tick, the milliseconds spent in on_timer; shown is the number of rows inserted into the pk7
// list during the run.
struct TickFigures {
    std::vector<double> ms;
    std::size_t shown = 0;
};

// Sorts the caller's figures in place and prints nothing when no tick ran. A quantile q takes
// index floor(q * size), capped at size - 1: 1,000 ticks give index 500 for the median and 990 for
// p99.
void print_ticks(const char* label, TickFigures& ticks, double seconds) {
    if (ticks.ms.empty()) {
        return;
    }
    std::sort(ticks.ms.begin(), ticks.ms.end());
    double sum = 0;
    for (const double ms : ticks.ms) {
        sum += ms;
    }
    const auto at = [&](double q) {
        return ticks
            .ms[std::min(ticks.ms.size() - 1,
                         static_cast<std::size_t>(q * static_cast<double>(ticks.ms.size())))];
    };
    std::printf(
        "%s: %zu ticks, mean %.2f ms, median %.2f ms, p99 %.2f ms, max %.2f ms; "
        "%zu records shown, %.0f per second\n",
        label, ticks.ms.size(), sum / static_cast<double>(ticks.ms.size()), at(0.5), at(0.99),
        ticks.ms.back(), ticks.shown, static_cast<double>(ticks.shown) / seconds);
}

// Keys zona0 to zona9999 (values 1.1.0 to 1.1.99) and 10,000 default events are put in under
// data_lock before any rebuild, so all three timed rebuilds see the same data.
void tree_rebuild(korvan::window::CKorvanDlg& window) {
    {
        std::lock_guard hold(korvan::data_lock);
        for (int i = 0; i < 10000; ++i) {
            korvan::set_entry(korvan::device.config, "zona" + std::to_string(i),
                              "1.1." + std::to_string(i % 100));
        }
        korvan::device.events.resize(10000);
    }
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        window.rebuild_tree();
        std::printf("tree: rebuilt with 10,000 keys and 10,000 events in %.1f ms\n",
                    ms_since(start));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A missing, zero or non-numeric argument gives 1 second at least, because atoi returns 0 for
    // text.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // Set before QApplication is constructed, since Qt picks its platform plugin at that point.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    korvan::window::CKorvanDlg window(korvan::window::CKorvanDlg::Tray::absent);
    window.timer()->stop();  // ticks are driven and timed below
    window.show_console();
    for (int i = 0; i < 10; ++i) {
        korvan::pk7_journal.set_kind_enabled(true, i);
    }
    korvan::json_journal.set_kind_enabled(true, 0);
    korvan::json_journal.set_kind_enabled(true, 1);

    korvan::platform::PtyPair pty;
    if (!korvan::platform::open_pty(pty)) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    // The link thread runs before the port is opened, so on failure it is stopped and joined;
    // returning with a joinable std::thread would terminate the process.
    std::thread link(korvan::link_thread_main);
    if (!korvan::open_port(pty.slave_path)) {
        std::fprintf(stderr, "cannot open %s\n", pty.slave_path.c_str());
        korvan::stop_flag = true;
        link.join();
        return 1;
    }
    AckingPeer peer(pty.master);
    peer.start();

    // Bytes are derived from each index, so the 1 MiB image is the same on every run.
    std::vector<std::uint8_t> image(1u << 20);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    korvan::window::RecordListModel* list = window.model(korvan::window::CKorvanDlg::tab_pk7);
    TickFigures ticks;
    // Counts rows first to last inclusive: an insertion of rows 10 to 14 adds 5.
    QObject::connect(list, &QAbstractItemModel::rowsInserted,
                     [&ticks](const QModelIndex&, int first, int last) {
                         ticks.shown += static_cast<std::size_t>(last - first + 1);
                     });
    int uploads = 0;
    const long rss_start = rss_kib();
    const auto start = Clock::now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // A new upload is queued only once the block queue has drained, so uploads run one after
        // another and never pile up.
        if (korvan::block_queue.empty()) {
            korvan::queue_upload(image, false);
            ++uploads;
        }
        // Only on_timer is timed; queueing the upload above stays outside the measured span.
        const auto begin = Clock::now();
        window.on_timer();
        ticks.ms.push_back(ms_since(begin));
        const double elapsed = ms_since(start) / 1000.0;
        // A progress line every 120 ticks; the flush makes it show up at once when stdout is a
        // pipe.
        if (ticks.ms.size() % 120 == 0) {
            std::printf(
                "after %.0f s: %d uploads begun, %d rows, %.1f MiB of text and bytes, RSS %ld "
                "KiB\n",
                elapsed, uploads, list->rowCount(),
                static_cast<double>(list->text_bytes()) / 1048576.0, rss_kib());
            std::fflush(stdout);
        }
        if (elapsed >= seconds) {
            // A window closes only once it has ended; quitting alone would
            // ask it to close, which merely hides the console.
            window.exit_program();
            app.quit();
        }
    });
    // Uses the window's own timer period, so the driven ticks come as often as the stopped timer's
    // would.
    tick.start(korvan::window::CKorvanDlg::timer_period_ms);
    QApplication::exec();
    const double run_seconds = ms_since(start) / 1000.0;

    print_ticks("window tick", ticks, run_seconds);
    std::printf(
        "memory: RSS %ld KiB at start, %ld KiB after %.0f s; list %d rows, %.1f MiB of "
        "text; %d uploads begun\n",
        rss_start, rss_kib(), run_seconds, list->rowCount(),
        static_cast<double>(list->text_bytes()) / 1048576.0, uploads);

    // The link thread is joined before the peer stops, and the tree rebuild comes last, so its
    // work falls outside the tick figures.
    korvan::stop_flag = true;
    link.join();
    peer.stop();
    korvan::platform::pty_close(pty.master);
    tree_rebuild(window);
    return 0;
}
