/*
 * Windows: reads the serial-port names from the source's registry, or the machine's own when none
 * is set, appends its read failures to the caller's list, and pairs each name with its
 * serial_port_path form.
 */
#include "platform/serial_port.h"
#include "platform/usb_ports.h"

namespace korvan::platform {

std::vector<UsbPort> usb_device_ports(const UsbPortSource& source,
                                      std::vector<std::string>& failures) {
    const RegistryReader& registry = source.registry ? *source.registry : machine_registry();
    RegistryPorts found = registry_device_ports(registry);
    failures.insert(failures.end(), found.failures.begin(), found.failures.end());
    std::vector<UsbPort> ports;
    for (const std::string& name : found.names) {
        ports.push_back({name, serial_port_path(name)});
    }
    return ports;
}

}  // namespace korvan::platform
