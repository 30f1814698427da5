// Port discovery: which serial ports belong to a device of the supported USB
// kinds (vendor:product 0483:5740 and 0e8d:0003, found through sysfs or the
// Windows registry, platform/usb_ports.h) or were named by the user (--port,
// KORVAN_PORTS), and can be opened exclusively now.
// The result is ready JSON text: the quoted names joined by commas, which the
// status report prints inside "com":[...].
//
// Listing runs on the port watch thread, which keeps the result between polls
// (port_list.h), and on whichever thread changes the setup. The setup (roots,
// extra ports, probe) is guarded by a lock of its own; only the write of `com`
// takes data_lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port_probe.h"

namespace korvan {
namespace platform {
class RegistryReader;
}

struct DeviceState;

struct PortDiscoverySetup {
    // Linux: USB ports are listed by their kernel name and opened as dev_root/name.
    std::string sysfs_root = "/sys";
    std::string dev_root = "/dev";
    // Windows: the registry read for the port map; null means the machine's.
    std::shared_ptr<const platform::RegistryReader> registry;
    // Listed after the USB ports, in this order, by the name as given (opened
    // with platform::serial_port_path of it).
    std::vector<std::string> extra_ports;
    // Whether the port at a path can be opened exclusively right now; when set
    // it is the whole test. Empty means the real probe: each port opened and
    // locked, then one search for other holders of all that passed.
    std::function<bool(const std::string& path)> can_open;
    // That one search (platform::find_port_holders when empty).
    std::function<std::vector<platform::PortHolder>(const std::vector<std::string>& paths)>
        find_holders;
};

// The setup enumerate_ports uses: the real sysfs and /dev, the real probe, and
// the extra ports set below.
PortDiscoverySetup port_discovery_setup();
// Replaces the whole setup (tests point it at a fake tree) and lists the
// ports with it at once, on the calling thread.
void set_port_discovery_setup(PortDiscoverySetup setup);
// Replaces only the extra ports (from the run options), then lists likewise.
void set_extra_ports(std::vector<std::string> ports);

// Splits a comma-separated list (KORVAN_PORTS), dropping empty items.
std::vector<std::string> split_port_list(std::string_view text);

// A port discovery considers: the name it is listed by and the path it is
// opened with.
struct PortCandidate {
    std::string name;
    std::string path;
};

// USB ports of the supported kinds (Linux: name order; Windows: the port map's
// order), then the extra ports, before any open test. Registry values that
// cannot be read are journaled.
std::vector<PortCandidate> port_candidates(const PortDiscoverySetup& setup);

// The quoted, comma-joined list: USB ports as above, then the extra ports;
// each port at most once (by the path it is opened with), and only if it can
// be opened exclusively now and no other process holds it. Empty when none can.
std::string list_usable_ports(const PortDiscoverySetup& setup);

// Rewrites the status record's `com` with the kept list (port_list.h); no
// listing runs on the caller's thread.
void enumerate_ports(DeviceState& state);

}  // namespace korvan
