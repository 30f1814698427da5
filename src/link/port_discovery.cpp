/*
 * Holds the discovery setup behind setup_lock and turns it into port lists. port_candidates
 * gathers USB ports from the platform layer, journals its failures, then appends the non-empty
 * extra ports. list_usable_ports probes each distinct path, drops those another process holds and
 * joins the escaped names as JSON strings. A setup change is followed at once by a relisting
 * through refresh_port_list, after the lock is released. enumerate_ports only copies the kept list
 * into the status record.
 */
#include "link/port_discovery.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/flags.h"
#include "core/json_escape.h"
#include "device/device_state.h"
#include "link/port_list.h"
#include "platform/port_probe.h"
#include "platform/serial_port.h"
#include "platform/usb_ports.h"
#include "ui/journal.h"

namespace korvan {
namespace {

std::mutex setup_lock;
PortDiscoverySetup& current_setup() {
    // A function-local static is built on first use, so it exists even when reached from another
    // file's static initialisation.
    static PortDiscoverySetup setup;
    return setup;
}

}  // namespace

PortDiscoverySetup port_discovery_setup() {
    std::lock_guard<std::mutex> hold(setup_lock);
    // Returns a copy, so the caller lists with a consistent setup without holding the lock.
    return current_setup();
}

void set_port_discovery_setup(PortDiscoverySetup setup) {
    {
        std::lock_guard<std::mutex> hold(setup_lock);
        current_setup() = std::move(setup);
    }
    // Called outside setup_lock, because the listing reads the setup again through
    // port_discovery_setup.
    refresh_port_list();
}

void set_extra_ports(std::vector<std::string> ports) {
    {
        std::lock_guard<std::mutex> hold(setup_lock);
        current_setup().extra_ports = std::move(ports);
    }
    refresh_port_list();
}

std::vector<std::string> split_port_list(std::string_view text) {
    std::vector<std::string> ports;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // substr with npos takes the rest: "a,,b" gives "a", then "" (skipped), then "b"; a
        // trailing comma leaves an empty text, which ends the loop.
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
    std::vector<std::string> failures;
    for (platform::UsbPort& port :
         platform::usb_device_ports({setup.sysfs_root, setup.dev_root, setup.registry}, failures)) {
        candidates.push_back({std::move(port.name), std::move(port.path)});
    }
    for (const std::string& failure : failures) {
        pk7_error(failure, TextEncoding::utf8);  // sysfs paths
    }
    for (const std::string& path : setup.extra_ports) {
        if (!path.empty()) {
            candidates.push_back({path, platform::serial_port_path(path)});
        }
    }
    return candidates;
}

std::string list_usable_ports(const PortDiscoverySetup& setup) {
    std::vector<PortCandidate> usable;
    std::vector<std::string> probed;
    for (PortCandidate& candidate : port_candidates(setup)) {
        // A path seen before is skipped, so a USB port also given as an extra port is probed and
        // listed once, under its first name.
        if (std::find(probed.begin(), probed.end(), candidate.path) != probed.end()) {
            continue;
        }
        probed.push_back(candidate.path);
        const bool opens = setup.can_open ? setup.can_open(candidate.path)
                                          : platform::opens_exclusively(candidate.path);
        if (opens) {
            usable.push_back(std::move(candidate));
        }
    }
    // With a custom can_open the holder search is skipped, since that test is the whole check.
    if (!setup.can_open && !usable.empty()) {
        // One pass over the open files of every process for all ports at once:
        // it costs as much as the system has open files, not per port.
        std::vector<std::string> paths;
        for (const PortCandidate& candidate : usable) {
            paths.push_back(candidate.path);
        }
        const std::vector<platform::PortHolder> holders =
            setup.find_holders ? setup.find_holders(paths) : platform::find_port_holders(paths);
        std::vector<PortCandidate> free;
        for (std::size_t i = 0; i < usable.size(); ++i) {
            // Holders are matched to paths by index; a port beyond the returned entries counts as
            // free.
            if (i >= holders.size() || !holders[i].found) {
                free.push_back(std::move(usable[i]));
            }
        }
        usable = std::move(free);
    }

    std::string list;
    for (const PortCandidate& candidate : usable) {
        if (!list.empty()) {
            list += ',';
        }
        list += '"';
        append_json_escaped(list, candidate.name);
        list += '"';
    }
    return list;
}

void enumerate_ports(DeviceState& state) {
    // The list is read before data_lock is taken; kept_port_list takes only its own leaf locks.
    std::string list = kept_port_list();
    std::lock_guard<std::recursive_mutex> hold(data_lock);
    state.sd.com = std::move(list);
}

}  // namespace korvan
