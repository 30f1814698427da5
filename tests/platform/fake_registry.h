// A registry held in maps, for the port discovery of Windows on any system.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/registry_ports.h"

namespace korvan::test {

using platform::kDeviceKeys;
using platform::kSerialPortMapKey;
using platform::RegistryReader;
using platform::RegistryValue;

inline const std::string kMap = kSerialPortMapKey;
inline const std::string kFirst = kDeviceKeys[0];
inline const std::string kSecond = kDeviceKeys[1];
// A device key written out literally, for instances of a kind the tests expect the port discovery
// to pass over.
inline const std::string kOther = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001";

// A registry held in maps: value lists per key, subkeys per key, texts per key
// and value name.
class FakeRegistry final : public RegistryReader {
  public:
    void map_port(const std::string& value_name, const std::string& port) {
        // A readable port map entry: value name, the port's text, and error code 0.
        values_[kMap].push_back({value_name, port, 0});
    }
    void map_unreadable(const std::string& value_name, long error) {
        // An entry that fails to read: empty text and the given error code, which the discovery
        // reports as a failure.
        values_[kMap].push_back({value_name, "", error});
    }
    void add_instance(const std::string& device_key, const std::string& instance,
                      const std::string& friendly_name) {
        // The instance is always listed as a subkey; its FriendlyName is stored only when
        // non-empty, so an empty name leaves an instance whose text lookup fails.
        subkeys_[device_key].push_back(instance);
        if (!friendly_name.empty()) {
            texts_[device_key + "\\" + instance]["FriendlyName"] = friendly_name;
        }
    }

    // Replaces out with the key's whole value list and returns true; returns false, leaving out
    // untouched, for a key never filled.
    bool values(const std::string& key, std::vector<RegistryValue>& out) const override {
        const auto found = values_.find(key);
        if (found == values_.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    bool subkeys(const std::string& key, std::vector<std::string>& out) const override {
        const auto found = subkeys_.find(key);
        if (found == subkeys_.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    bool text(const std::string& key, const std::string& name, std::string& out) const override {
        const auto found = texts_.find(key);
        // Fails when either the key or the named value is missing, so a lookup never creates
        // entries.
        if (found == texts_.end() || found->second.count(name) == 0) {
            return false;
        }
        out = found->second.at(name);
        return true;
    }

  private:
    std::map<std::string, std::vector<RegistryValue>> values_;
    std::map<std::string, std::vector<std::string>> subkeys_;
    // Texts are kept per full instance key, joined with a backslash, then per value name.
    std::map<std::string, std::map<std::string, std::string>> texts_;
};

}  // namespace korvan::test
