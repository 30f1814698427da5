/*
 * Finds the ports of the supported USB devices by crossing the registry's serial-port map with the
 * friendly names found under each device key, all read through the given reader. An unreadable map
 * value becomes a failure text, and a key that does not open adds nothing, so a machine without
 * the devices yields two empty lists.
 */
#include "platform/registry_ports.h"

#include <algorithm>

namespace korvan::platform {

RegistryPorts registry_device_ports(const RegistryReader& registry) {
    RegistryPorts found;
    std::vector<std::string> port_names;
    std::vector<RegistryValue> map;
    if (registry.values(kSerialPortMapKey, map)) {
        for (const RegistryValue& value : map) {
            if (value.error != 0) {
                found.failures.push_back("Failed read value for key \"" + value.name +
                                         "\". Err code: " + std::to_string(value.error));
            } else {
                port_names.push_back(value.data);
            }
        }
    }
    std::vector<std::string> friendly_names;
    // Friendly names from every instance of both devices are pooled, so it does not matter which
    // device carries a port.
    for (const char* device_key : kDeviceKeys) {
        std::vector<std::string> instances;
        if (!registry.subkeys(device_key, instances)) {
            continue;
        }
        for (const std::string& instance : instances) {
            std::string friendly;
            if (registry.text(std::string(device_key) + "\\" + instance, "FriendlyName",
                              friendly)) {
                friendly_names.push_back(friendly);
            }
        }
    }
    for (const std::string& port : port_names) {
        // The brackets keep COM1 from matching "(COM10)".
        const std::string bracketed = "(" + port + ")";
        const bool matched = std::any_of(
            friendly_names.begin(), friendly_names.end(),
            [&](const std::string& f) { return f.find(bracketed) != std::string::npos; });
        // An empty port name is left out even though its "()" could appear in a friendly name.
        if (matched && !port.empty()) {
            found.names.push_back(port);
        }
    }
    return found;
}

}  // namespace korvan::platform
