// Shared by the device tests: packets as the receive step hands them over, and
// port discovery pointed at an empty fake system so resets list no real port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_discovery.h"

namespace korvan::test {

// Four length characters, the type letter, then the payload.
inline std::vector<std::uint8_t> packet_of(char type, std::string_view payload) {
    std::string text = "0000";
    text += type;
    text += payload;
    return {text.begin(), text.end()};
}

// While alive, discovery sees no sysfs and only `extra` ports, all free.
class ScopedPorts {
  public:
    explicit ScopedPorts(std::vector<std::string> extra = {}) : saved_(port_discovery_setup()) {
        PortDiscoverySetup setup;
        setup.sysfs_root = "/nonexistent/korvan-sysfs";
        setup.extra_ports = std::move(extra);
        setup.can_open = [](const std::string&) { return true; };
        set_port_discovery_setup(setup);
    }
    ~ScopedPorts() { set_port_discovery_setup(saved_); }
    ScopedPorts(const ScopedPorts&) = delete;
    ScopedPorts& operator=(const ScopedPorts&) = delete;

  private:
    PortDiscoverySetup saved_;
};

}  // namespace korvan::test
