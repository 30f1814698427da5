// The serial ports of the supported USB devices (vendor:product 0483:5740 and
// 0e8d:0003) as the system knows them. Linux walks a sysfs tree, Windows reads
// the registry (registry_ports.h); each reads only its own part of the source,
// which tests point at a fake tree or a fake registry. Whether a port can be
// opened now is not checked here (port_probe.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/registry_ports.h"

namespace korvan::platform {

struct UsbPortSource {
    std::string sysfs_root = "/sys";  // Linux: class/tty/* and the USB ids above them
    std::string dev_root = "/dev";    // Linux: where the ttys are opened
    // Windows: the registry to read; null means the machine's own.
    std::shared_ptr<const RegistryReader> registry;
};

struct UsbPort {
    std::string name;  // as listed to the page: "ttyACM0", "COM3"
    std::string path;  // as opened: "/dev/ttyACM0", "\\.\COM3"
};

// Linux: in name order. Windows: in the order of the serial-port map.
// `failures` receives journal texts for registry values that could not be read.
std::vector<UsbPort> usb_device_ports(const UsbPortSource& source,
                                      std::vector<std::string>& failures);

}  // namespace korvan::platform
