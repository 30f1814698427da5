// How Windows finds the ports of the supported devices: the registry's
// serial-port map (value name -> port name such as "COM3") and the USB device
// instances of the two vendor:product pairs, whose friendly names carry the
// port in brackets ("... (COM3)"). The registry is read through an interface,
// so the matching runs on a fake registry in tests, on any system.
// Pure functions over the reader; callable from any thread.
#pragma once

#include <string>
#include <vector>

namespace korvan::platform {

struct RegistryValue {
    std::string name;
    std::string data;  // the value's data as text
    long error = 0;    // non-zero: the data could not be read (the system's code)
};

class RegistryReader {
  public:
    virtual ~RegistryReader() = default;
    // The values of HKEY_LOCAL_MACHINE\key in index order; false when the key
    // does not open.
    virtual bool values(const std::string& key, std::vector<RegistryValue>& out) const = 0;
    // The names of its subkeys in index order; false when the key does not open.
    virtual bool subkeys(const std::string& key, std::vector<std::string>& out) const = 0;
    // One value's data as text; false when the key or the value cannot be read.
    virtual bool text(const std::string& key, const std::string& name, std::string& out) const = 0;
};

inline constexpr const char* kSerialPortMapKey = "hardware\\devicemap\\serialcomm";
// Visited in this order.
inline constexpr const char* kDeviceKeys[] = {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5740",
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0E8D&PID_0003",
};

struct RegistryPorts {
    // Ports of the map, in its order, whose name some friendly name holds in
    // brackets (each listed once).
    std::vector<std::string> names;
    // "Failed read value for key ..." for each map value that could not be read.
    std::vector<std::string> failures;
};

RegistryPorts registry_device_ports(const RegistryReader& registry);

// The machine's own registry (Windows only).
const RegistryReader& machine_registry();

}  // namespace korvan::platform
