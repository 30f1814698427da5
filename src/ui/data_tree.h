// The data structure tab of the debug window: what the core holds about the
// device (configuration maps, telemetry, status texts, events, logs) as a tree
// of plain text labels, with no toolkit type in sight.
//
// Two steps, so that data_lock is held only for one copy:
//   1. take_tree_snapshot copies the device state under data_lock in one hold
//      (the link thread and the page's polls wait for that lock);
//   2. build_data_tree turns the copy into labelled items after the lock is
//      released (a 10,000-key configuration gives tens of thousands of items).
// The window calls both on its own thread, when the tab is chosen and on
// "Обновить"; nothing is cached, and a built tree never changes by itself.
//
// Encoding: every label is Windows-1251, like every other text of the core and
// the journal records. The two telemetry texts the device state keeps in UTF-8
// (t05.ex and power_ext) are converted to Windows-1251 while building, so a
// label has one encoding throughout. The window converts a label for display
// with platform::cp1251_to_utf8; each byte is one character, so a byte offset
// in a label is a character offset on screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/config_model.h"
#include "device/device_state.h"

namespace korvan {

// A plain copy of the status record (the record itself holds an atomic).
struct StatusSnapshot {
    std::string devtype;
    std::int32_t status = 0;
    std::string rcfg, rmsg, rlog, rupd;
    std::string cfg_progress, msg, log, logmax, upd;
    std::string update;
    std::string com;
    std::string sim, gsm, server, power_mode, power_value;
    std::string power_ext;  // UTF-8, as the device state keeps it
    std::string tamper, t, balance, modem, xcpu, learnkey;
    std::map<std::int32_t, std::string> part;
    std::map<std::int32_t, TwoTexts> ext;
    std::map<std::int32_t, std::string> ok;
    std::map<std::int32_t, TwoTexts> lm;
    std::string ident, date, time;
    ServerAddress temp_server;
};

// Everything the tree shows, copied in one hold of data_lock.
struct TreeSnapshot {
    ConfigModel config;
    Telemetry tmt;  // t05.ex is UTF-8, as the device state keeps it
    StatusSnapshot sd;
    std::vector<EventRecord> events;
    std::vector<std::string> logs;
};

// Takes data_lock, copies, releases it. Nothing but the copy happens under it.
TreeSnapshot take_tree_snapshot(const DeviceState& state);
// The same copy for a caller that already holds data_lock.
TreeSnapshot copy_tree_snapshot(const DeviceState& state);

// One node of the tree. A node with children has a label beginning with "+";
// an empty collection is a leaf whose label begins with two spaces.
struct TreeItem {
    std::string text;  // Windows-1251
    std::vector<TreeItem> children;
};

// The top-level nodes in order: cfg, update_cfg, waiting_to_write_cfg, tmt,
// sd, events, logs. Maps in key order, lists in stored order, events numbered
// from 1. Takes no lock.
std::vector<TreeItem> build_data_tree(const TreeSnapshot& snapshot);

// The same one top-level node at a time (0 to kDataTreeTopCount - 1, in the
// order above), for a tree that builds a node's subtree only when it is first
// opened: its label alone, cheap, and its whole subtree.
constexpr std::size_t kDataTreeTopCount = 7;
std::string data_tree_top_label(const TreeSnapshot& snapshot, std::size_t index);
TreeItem build_data_tree_node(const TreeSnapshot& snapshot, std::size_t index);

// Every node of `items`, at every depth (for sizing and benchmarks).
std::size_t count_tree_items(const std::vector<TreeItem>& items);

}  // namespace korvan
