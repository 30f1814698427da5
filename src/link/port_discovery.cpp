#include "link/port_discovery.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/flags.h"
#include "core/json_escape.h"
#include "core/text.h"
#include "device/device_state.h"
#include "platform/port_probe.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

struct UsbKind {
    std::string_view vendor;
    std::string_view product;
};

constexpr UsbKind kDeviceKinds[] = {{"0483", "5740"}, {"0e8d", "0003"}};

std::mutex setup_lock;
PortDiscoverySetup& current_setup() {
    static PortDiscoverySetup setup;
    return setup;
}

std::string trimmed_file(const fs::path& path) {
    std::string text;
    if (!read_whole_file(path.string(), text)) {
        return {};
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The tty's own USB device is the nearest folder above it that carries the
// vendor and product ids; hubs further up carry ids too, so the walk stops at
// the first one.
bool is_device_port(const fs::path& tty, const fs::path& root) {
    std::error_code error;
    fs::path folder = fs::canonical(tty, error);
    if (error) {
        return false;
    }
    while (folder != root && folder.has_relative_path()) {
        const fs::path vendor = folder / "idVendor";
        if (fs::exists(vendor, error)) {
            const std::string vendor_id = trimmed_file(vendor);
            const std::string product_id = trimmed_file(folder / "idProduct");
            return std::any_of(std::begin(kDeviceKinds), std::end(kDeviceKinds),
                               [&](const UsbKind& kind) {
                                   return equals_ignoring_case(vendor_id, kind.vendor) &&
                                          equals_ignoring_case(product_id, kind.product);
                               });
        }
        folder = folder.parent_path();
    }
    return false;
}

std::vector<std::string> usb_port_names(const std::string& sysfs_root) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path root = fs::canonical(sysfs_root, error);
    if (error) {
        return names;
    }
    fs::directory_iterator entries(root / "class" / "tty", error);
    if (error) {
        return names;
    }
    for (const fs::directory_entry& entry : entries) {
        // Most ttys are virtual terminals without a device link: skipping them
        // spares a walk up the tree for each, on every poll without a port.
        if (fs::exists(entry.path() / "device", error) && is_device_port(entry.path(), root)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

PortDiscoverySetup port_discovery_setup() {
    std::lock_guard<std::mutex> hold(setup_lock);
    return current_setup();
}

void set_port_discovery_setup(PortDiscoverySetup setup) {
    std::lock_guard<std::mutex> hold(setup_lock);
    current_setup() = std::move(setup);
}

void set_extra_ports(std::vector<std::string> ports) {
    std::lock_guard<std::mutex> hold(setup_lock);
    current_setup().extra_ports = std::move(ports);
}

std::vector<std::string> split_port_list(std::string_view text) {
    std::vector<std::string> ports;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (!item.empty()) {
            ports.emplace_back(item);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return ports;
}

std::vector<PortCandidate> port_candidates(const PortDiscoverySetup& setup) {
    std::vector<PortCandidate> candidates;
    for (const std::string& name : usb_port_names(setup.sysfs_root)) {
        candidates.push_back({name, setup.dev_root + "/" + name});
    }
    for (const std::string& path : setup.extra_ports) {
        if (!path.empty()) {
            candidates.push_back({path, path});
        }
    }
    return candidates;
}

std::string list_usable_ports(const PortDiscoverySetup& setup) {
    const std::vector<PortCandidate> candidates = port_candidates(setup);
    const auto& can_open = setup.can_open ? setup.can_open : platform::can_open_exclusively;

    std::string list;
    std::vector<std::string> probed;
    for (const auto& [name, path] : candidates) {
        if (std::find(probed.begin(), probed.end(), path) != probed.end()) {
            continue;
        }
        probed.push_back(path);
        if (!can_open(path)) {
            continue;
        }
        if (!list.empty()) {
            list += ',';
        }
        list += '"';
        append_json_escaped(list, name);
        list += '"';
    }
    return list;
}

void enumerate_ports(DeviceState& state) {
    // Probing opens files and may take a while: the lock is held only to store.
    std::string list = list_usable_ports(port_discovery_setup());
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    state.sd.com = std::move(list);
}

}  // namespace korvan
