/*
 * Turns the device state into the debug window's text tree in two stages. copy_tree_snapshot
 * copies each part by value, with copy_status reading the record's atomic status once into a plain
 * struct. build_data_tree, or build_data_tree_node for one index, then calls one builder per
 * top-level part, and each builder composes labels from the small helpers leaf, field, quoted,
 * node and collection. data_tree_top_label predicts each top node's "+" or two-space prefix from
 * emptiness alone, so it must agree with what collection and node would produce for the same
 * index.
 */
#include "ui/data_tree.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "core/flags.h"
#include "platform/codepage.h"

namespace korvan {
namespace {

// The label is used exactly as given; no "+" or space is added.
TreeItem leaf(std::string text) {
    return TreeItem{std::move(text), {}};
}

// Children moved into place (a braced list would copy every label).
template <typename... Items>
std::vector<TreeItem> items_of(Items&&... items) {
    std::vector<TreeItem> list;
    // sizeof...(items) is the argument count, so the vector never grows while the fold below
    // pushes each item in argument order.
    list.reserve(sizeof...(items));
    (list.push_back(std::forward<Items>(items)), ...);
    return list;
}

// "name=" and the field's text, no space, no quotes.
TreeItem field(std::string_view name, std::string_view value) {
    std::string text;
    text.reserve(name.size() + 1 + value.size());
    // For example field("n", "5") gives the label "n=5"; an empty value gives "n=".
    text.append(name).append("=").append(value);
    return leaf(std::move(text));
}

// A field that stands among nodes with children: two spaces first.
TreeItem top_field(std::string_view name, std::string_view value) {
    // For example top_field("t01", "7") gives "  t01=7".
    return field(std::string("  ").append(name), value);
}

TreeItem quoted(std::string_view value) {
    std::string text;
    text.reserve(value.size() + 2);
    // For example quoted("abc") gives "'abc'"; an empty value still shows as "''".
    text.append("'").append(value).append("'");
    return leaf(std::move(text));
}

TreeItem node(std::string_view name, std::vector<TreeItem> children) {
    // Always prefixes "+", even with no children; the callers that use it directly always pass at
    // least one child.
    return TreeItem{std::string("+").append(name), std::move(children)};
}

// "+name" over its children, or the leaf "  name" when there are none.
TreeItem collection(std::string_view name, std::vector<TreeItem> children) {
    // For example collection("logs", {}) gives the childless leaf "  logs" instead of an empty
    // "+logs".
    if (children.empty()) {
        return leaf(std::string("  ").append(name));
    }
    return node(name, std::move(children));
}

std::string number(long long value) {
    return std::to_string(value);
}

// The UTF-8 texts of the device state shown in Windows-1251 like every label.
std::string from_utf8(std::string_view text) {
    return platform::utf8_to_cp1251(text);
}

// A telemetry map: one child per key, whose single child is the value.
TreeItem text_map(std::string_view name, const std::map<std::string, std::string>& map) {
    std::vector<TreeItem> children;
    children.reserve(map.size());
    // std::map visits keys in ascending order; each key's item has a child, yet its label is the
    // bare key with no "+" prefix.
    for (const auto& [key, value] : map) {
        children.push_back(TreeItem{key, items_of(leaf(value))});
    }
    return collection(name, std::move(children));
}

TreeItem configuration(const ConfigModel& config) {
    std::vector<TreeItem> entries;
    entries.reserve(config.cfg.size());
    // Each entry shows as "+sort_key" over two leaves: the entry's own key and its quoted value.
    for (const auto& [sort_key, entry] : config.cfg) {
        entries.push_back(node(sort_key, items_of(leaf(entry.key), quoted(entry.value))));
    }
    return collection("cfg", std::move(entries));
}

TreeItem update_keys(const ConfigModel& config) {
    std::vector<TreeItem> keys;
    keys.reserve(config.update_cfg.size());
    for (const std::string& key : config.update_cfg) {
        keys.push_back(leaf(key));
    }
    return collection("update_cfg", std::move(keys));
}

TreeItem write_queue(const ConfigModel& config) {
    std::vector<TreeItem> keys;
    keys.reserve(config.waiting_to_write_cfg.size());
    for (const auto& [key, value] : config.waiting_to_write_cfg) {
        // As in text_map, the key label carries no "+" although it has the quoted value as its
        // child.
        keys.push_back(TreeItem{key, items_of(quoted(value))});
    }
    return collection("waiting_to_write_cfg", std::move(keys));
}

TreeItem telemetry(const Telemetry& tmt) {
    std::vector<TreeItem> items;
    // One slot per telemetry part t00 to t17, which are pushed below in that order.
    items.reserve(18);
    items.push_back(node("t00", items_of(field("n", tmt.t00.n), field("type", tmt.t00.type))));
    items.push_back(top_field("t01", tmt.t01));
    items.push_back(node("t02", items_of(field("id1", tmt.t02.id1), field("id2", tmt.t02.id2))));
    items.push_back(top_field("t03", tmt.t03));
    items.push_back(top_field("t04", tmt.t04));
    items.push_back(node("t05", items_of(field("n", tmt.t05.n), field("v", tmt.t05.v),
                                         field("ex", from_utf8(tmt.t05.ex)))));
    items.push_back(text_map("t06", tmt.t06));
    items.push_back(text_map("t07", tmt.t07));
    items.push_back(text_map("t08", tmt.t08));
    items.push_back(node("t09", items_of(field("p", tmt.t09.p), field("a", tmt.t09.a))));
    items.push_back(text_map("t10", tmt.t10));
    items.push_back(text_map("t11", tmt.t11));
    items.push_back(top_field("t12", tmt.t12));
    items.push_back(top_field("t13", tmt.t13));
    items.push_back(top_field("t14", tmt.t14));
    items.push_back(top_field("t15", tmt.t15));
    items.push_back(top_field("t16", tmt.t16));
    items.push_back(node("t17", items_of(field("ip", tmt.t17.ip), field("p", tmt.t17.p))));
    // With its 18 children this node is never the two-space empty form, which data_tree_top_label
    // relies on.
    return node("tmt", std::move(items));
}

// Partitions and the entries of telemetry 11: "prefixN=text" per entry.
TreeItem numbered_texts(std::string_view name, std::string_view prefix,
                        const std::map<std::int32_t, std::string>& map) {
    std::vector<TreeItem> children;
    children.reserve(map.size());
    for (const auto& [n, text] : map) {
        // For example prefix "rzd", key 3 and text "x" give "rzd3=x"; a negative key gives
        // "rzd-1=x".
        children.push_back(field(std::string(prefix).append(number(n)), text));
    }
    return collection(name, std::move(children));
}

// Expanders and zones: "+prefixN" per entry over its two texts.
TreeItem numbered_pairs(std::string_view name, std::string_view prefix, std::string_view first_name,
                        std::string_view second_name, const std::map<std::int32_t, TwoTexts>& map) {
    std::vector<TreeItem> children;
    children.reserve(map.size());
    for (const auto& [n, texts] : map) {
        // For example prefix "ex" and key 2 give "+ex2" over "Se=..." and "Te=..." from the texts'
        // first and second.
        children.push_back(
            node(std::string(prefix).append(number(n)),
                 {field(first_name, texts.first), field(second_name, texts.second)}));
    }
    return collection(name, std::move(children));
}

TreeItem status(const StatusSnapshot& sd) {
    std::vector<TreeItem> items;
    items.reserve(32);
    items.push_back(top_field("devtype", sd.devtype));
    // The status integer copied out of the atomic, printed in decimal.
    items.push_back(top_field("status", number(sd.status)));
    items.push_back(node("statusready", items_of(field("rcfg", sd.rcfg), field("rmsg", sd.rmsg),
                                                 field("rlog", sd.rlog), field("rupd", sd.rupd))));
    items.push_back(node("progress", items_of(field("cfg", sd.cfg_progress), field("msg", sd.msg),
                                              field("log", sd.log), field("logmax", sd.logmax),
                                              field("upd", sd.upd))));
    items.push_back(top_field("update", sd.update));
    // The com field appears under the label "ports".
    items.push_back(top_field("ports", sd.com));
    items.push_back(top_field("sim", sd.sim));
    items.push_back(top_field("gsm", sd.gsm));
    items.push_back(top_field("server", sd.server));
    items.push_back(top_field("power_mode", sd.power_mode));
    items.push_back(top_field("power_value", sd.power_value));
    // power_ext is the one status text converted from UTF-8; the rest are used as copied.
    items.push_back(top_field("power_ext", from_utf8(sd.power_ext)));
    items.push_back(top_field("tamper", sd.tamper));
    items.push_back(top_field("t", sd.t));
    items.push_back(top_field("balance", sd.balance));
    items.push_back(top_field("modem", sd.modem));
    items.push_back(top_field("xcpu", sd.xcpu));
    items.push_back(top_field("learnkey", sd.learnkey));
    items.push_back(numbered_texts("part", "rzd", sd.part));
    items.push_back(numbered_pairs("ext", "ex", "Se", "Te", sd.ext));
    items.push_back(numbered_texts("ok", "OK", sd.ok));
    items.push_back(numbered_pairs("lm", "zn", "Sl", "Rl", sd.lm));
    items.push_back(top_field("ident", sd.ident));
    items.push_back(top_field("date", sd.date));
    items.push_back(top_field("time", sd.time));
    items.push_back(node("temp_server", items_of(field("ip", sd.temp_server.ip),
                                                 field("port", sd.temp_server.port))));
    // Like tmt, this node always has children, so its top label is always "+sd".
    return node("sd", std::move(items));
}

// Numbered from 1 in stored order. The fields are unsigned and printed so: a
// time after 2038 or a large event id never shows as a negative number.
TreeItem events(const std::vector<EventRecord>& list) {
    std::vector<TreeItem> children;
    children.reserve(list.size());
    std::size_t n = 0;
    for (const EventRecord& e : list) {
        // Incremented before use, so the first event is labelled "+1", the second "+2", in stored
        // order.
        ++n;
        children.push_back(
            node(number(static_cast<long long>(n)),
                 {field("time", number(e.time)), field("event_id", number(e.event_id)),
                  field("event", number(e.event)), field("g", number(e.g)), field("z", number(e.z)),
                  field("u", number(e.u)), field("ex", number(e.ex)),
                  field("status", number(e.status))}));
    }
    return collection("events", std::move(children));
}

TreeItem logs(const std::vector<std::string>& list) {
    std::vector<TreeItem> children;
    children.reserve(list.size());
    for (const std::string& line : list) {
        children.push_back(leaf(line));
    }
    return collection("logs", std::move(children));
}

StatusSnapshot copy_status(const StatusRecord& sd) {
    StatusSnapshot copy;
    copy.devtype = sd.devtype;
    // The atomic is read once; every other field is a plain copy, so the caller must hold
    // data_lock for the whole record to be consistent.
    copy.status = sd.status.load();
    copy.rcfg = sd.rcfg;
    copy.rmsg = sd.rmsg;
    copy.rlog = sd.rlog;
    copy.rupd = sd.rupd;
    copy.cfg_progress = sd.cfg_progress;
    copy.msg = sd.msg;
    copy.log = sd.log;
    copy.logmax = sd.logmax;
    copy.upd = sd.upd;
    copy.update = sd.update;
    copy.com = sd.com;
    copy.sim = sd.sim;
    copy.gsm = sd.gsm;
    copy.server = sd.server;
    copy.power_mode = sd.power_mode;
    copy.power_value = sd.power_value;
    copy.power_ext = sd.power_ext;
    copy.tamper = sd.tamper;
    copy.t = sd.t;
    copy.balance = sd.balance;
    copy.modem = sd.modem;
    copy.xcpu = sd.xcpu;
    copy.learnkey = sd.learnkey;
    copy.part = sd.part;
    copy.ext = sd.ext;
    copy.ok = sd.ok;
    copy.lm = sd.lm;
    copy.ident = sd.ident;
    copy.date = sd.date;
    copy.time = sd.time;
    copy.temp_server = sd.temp_server;
    return copy;
}

}  // namespace

TreeSnapshot copy_tree_snapshot(const DeviceState& state) {
    TreeSnapshot snapshot;
    // Every part is copied by value, so the snapshot owns its own containers and can be built from
    // after data_lock is released.
    snapshot.config = state.config;
    snapshot.tmt = state.tmt;
    snapshot.sd = copy_status(state.sd);
    snapshot.events = state.events;
    snapshot.logs = state.logs;
    return snapshot;
}

TreeSnapshot take_tree_snapshot(const DeviceState& state) {
    // The guard is released when the function returns, after the copy is made; building the tree
    // happens later without the lock.
    std::lock_guard hold(data_lock);
    return copy_tree_snapshot(state);
}

std::vector<TreeItem> build_data_tree(const TreeSnapshot& snapshot) {
    std::vector<TreeItem> top;
    top.reserve(kDataTreeTopCount);
    // Index i builds the same node as build_data_tree_node(snapshot, i), so the full tree and the
    // lazy one list the same seven nodes in the same order.
    for (std::size_t index = 0; index < kDataTreeTopCount; ++index) {
        top.push_back(build_data_tree_node(snapshot, index));
    }
    return top;
}

std::string data_tree_top_label(const TreeSnapshot& snapshot, std::size_t index) {
    const auto label = [](std::string_view name, bool empty) {
        // Empty parts get the two-space prefix, matching what collection produces for no children.
        return std::string(empty ? "  " : "+").append(name);
    };
    switch (index) {
        case 0:
            return label("cfg", snapshot.config.cfg.empty());
        case 1:
            return label("update_cfg", snapshot.config.update_cfg.empty());
        case 2:
            return label("waiting_to_write_cfg", snapshot.config.waiting_to_write_cfg.empty());
        case 3:
            return label("tmt", false);
        case 4:
            return label("sd", false);
        case 5:
            return label("events", snapshot.events.empty());
        // Index 6 and every larger index fall here, so an out-of-range index gets the logs label
        // rather than failing.
        default:
            return label("logs", snapshot.logs.empty());
    }
}

TreeItem build_data_tree_node(const TreeSnapshot& snapshot, std::size_t index) {
    switch (index) {
        case 0:
            return configuration(snapshot.config);
        case 1:
            return update_keys(snapshot.config);
        case 2:
            return write_queue(snapshot.config);
        case 3:
            return telemetry(snapshot.tmt);
        case 4:
            return status(snapshot.sd);
        case 5:
            return events(snapshot.events);
        // As in data_tree_top_label, any index from 6 up builds the logs node.
        default:
            return logs(snapshot.logs);
    }
}

// Counts this level's items plus all their descendants; for example one node with two leaf
// children counts 3.
std::size_t count_tree_items(const std::vector<TreeItem>& items) {
    std::size_t count = items.size();
    for (const TreeItem& item : items) {
        count += count_tree_items(item.children);
    }
    return count;
}

}  // namespace korvan
