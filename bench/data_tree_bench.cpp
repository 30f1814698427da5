// The data structure tree rebuilt over a large device state. First what the
// window does on "Обновить": the snapshot under data_lock, the previous lazy
// tree freed and the new one labelled (nothing below the top is built), then
// the first opening of "+cfg" and "+events" and a search's build of every
// subtree. Then the whole tree built at once: how long data_lock is held for
// the snapshot, how long the items take to build (after the lock is released)
// and to free, and what a thread polling the lock the way the link thread does
// (take it, release it, sleep 1 ms) waits meanwhile; for comparison, the same
// with the items built while the lock is held.
//
//   data_tree_bench [keys=10000] [events=10000] [rounds=20]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_model.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "ui/data_tree.h"
#include "ui/lazy_data_tree.h"

namespace {

using korvan::data_lock;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A configuration as a device read followed by a file merge leaves it: every
// key in all three containers.
void fill(korvan::DeviceState& state, int keys, int events) {
    for (int i = 0; i < keys; ++i) {
        const std::string key = "zona" + std::to_string(i);
        const std::string value = "v" + std::to_string(i * 7919 % 100000) + "xyz";
        korvan::set_entry(state.config, key, value);
        korvan::mark_received(state.config, key);
        korvan::queue_write(state.config, key, value);
    }
    for (int i = 0; i < events; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        state.events.push_back(
            {1700000000u + n, n, 130, 1, static_cast<std::uint8_t>(n % 64), 0, 0, 1});
    }
    for (int i = 0; i < 1000; ++i) {
        state.logs.push_back("6553F100::MS::log line " + std::to_string(i));
    }
    for (int i = 1; i <= 32; ++i) {
        state.sd.ext[i] = {"1", "OFF"};
        state.sd.lm[i] = {"3", "21.5"};
        state.sd.part[i] = "1";
    }
}

struct Round {
    double hold_ms;   // data_lock held by the window thread
    double build_ms;  // items built (lock released, unless built under it)
    double free_ms;   // items and snapshot freed
    double max_wait_ms;
};

struct Poller {
    std::atomic<bool> stop{false};
    std::atomic<long long> max_wait_ns{0};
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            while (!stop) {
                const auto asked = Clock::now();
                {
                    std::lock_guard hold(data_lock);
                    const long long waited =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - asked)
                            .count();
                    if (waited > max_wait_ns) {
                        max_wait_ns = waited;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void finish() {
        stop = true;
        thread.join();
    }
};

Round one_round(const korvan::DeviceState& state, bool build_under_lock, std::size_t& items) {
    Poller poller;
    poller.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Round round{};
    Clock::time_point t0, t1, t2, t3;
    std::vector<korvan::TreeItem> tree;
    korvan::TreeSnapshot snapshot;
    if (build_under_lock) {
        std::lock_guard hold(data_lock);
        t0 = Clock::now();
        snapshot = korvan::copy_tree_snapshot(state);
        tree = korvan::build_data_tree(snapshot);
        t1 = t2 = Clock::now();
    } else {
        {
            std::lock_guard hold(data_lock);
            t0 = Clock::now();
            snapshot = korvan::copy_tree_snapshot(state);
            t1 = Clock::now();
        }
        tree = korvan::build_data_tree(snapshot);
        t2 = Clock::now();
    }
    items = korvan::count_tree_items(tree);
    const auto before_free = Clock::now();
    tree.clear();
    tree.shrink_to_fit();
    snapshot = {};
    t3 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    poller.finish();
    round.hold_ms = ms_between(t0, t1);
    round.build_ms = build_under_lock ? ms_between(t0, t2) : ms_between(t1, t2);
    round.free_ms = ms_between(before_free, t3);
    round.max_wait_ms = static_cast<double>(poller.max_wait_ns.load()) / 1e6;
    return round;
}

struct LazyRound {
    double rebuild_ms;      // snapshot, previous tree freed, new tree labelled
    double open_cfg_ms;     // first opening of "+cfg"
    double open_events_ms;  // first opening of "+events"
    double all_ms;          // every subtree built, as a tree search needs
};

LazyRound lazy_round(const korvan::DeviceState& state, korvan::LazyDataTree& tree) {
    using korvan::LazyDataTree;
    LazyRound round{};
    const auto t0 = Clock::now();
    tree = LazyDataTree(korvan::take_tree_snapshot(state));
    const auto t1 = Clock::now();
    tree.child_count(tree.child(LazyDataTree::kRoot, 0));
    const auto t2 = Clock::now();
    tree.child_count(tree.child(LazyDataTree::kRoot, 5));
    const auto t3 = Clock::now();
    tree.built_items();
    const auto t4 = Clock::now();
    round.rebuild_ms = ms_between(t0, t1);
    round.open_cfg_ms = ms_between(t1, t2);
    round.open_events_ms = ms_between(t2, t3);
    round.all_ms = ms_between(t3, t4);
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// One figure's line: its label padded to 22 columns, median and maximum.
void print_figure(const char* label, const std::vector<double>& values) {
    std::printf("  %-22s median %8.2f ms  max %8.2f ms\n", label, median(values), maximum(values));
}

void report(const char* title, const std::vector<Round>& rounds) {
    std::vector<double> hold, build, freed, wait;
    for (const Round& r : rounds) {
        hold.push_back(r.hold_ms);
        build.push_back(r.build_ms);
        freed.push_back(r.free_ms);
        wait.push_back(r.max_wait_ms);
    }
    std::printf("%s\n", title);
    print_figure("data_lock held", hold);
    print_figure("items built", build);
    print_figure("items freed", freed);
    print_figure("poller's worst wait", wait);
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int events = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

    korvan::DeviceState state;
    fill(state, keys, events);

    // The window keeps one tree and replaces it on each rebuild, so each round
    // also frees the fully built tree of the round before.
    korvan::LazyDataTree lazy;
    std::vector<double> rebuild, open_cfg, open_events, all;
    for (int i = 0; i < rounds; ++i) {
        const LazyRound r = lazy_round(state, lazy);
        rebuild.push_back(r.rebuild_ms);
        open_cfg.push_back(r.open_cfg_ms);
        open_events.push_back(r.open_events_ms);
        all.push_back(r.all_ms);
    }
    std::printf("%d keys, %d events, 1000 log lines, %d rounds\n", keys, events, rounds);
    std::printf("lazy tree, as the window rebuilds it:\n");
    print_figure("rebuild", rebuild);
    print_figure("first open of +cfg", open_cfg);
    print_figure("first open of +events", open_events);
    print_figure("every subtree built", all);

    std::size_t items = 0;
    std::vector<Round> split, held;
    for (int i = 0; i < rounds; ++i) {
        split.push_back(one_round(state, false, items));
        held.push_back(one_round(state, true, items));
    }
    std::printf("%d keys, %d events, 1000 log lines: %zu tree items, %d rounds\n", keys, events,
                items, rounds);
    report("snapshot under data_lock, items built after it is released:", split);
    report("for comparison, items built while data_lock is held:", held);
    return 0;
}
