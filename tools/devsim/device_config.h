// The stand-in device's own configuration memory: parameters in the order the
// device keeps them, the text lines it sends when asked to read it (runs of
// equal numbered parameters folded into range lines) and the lines it takes
// when the host writes. Plain value type; the simulator's lock guards the one
// instance a running device owns.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::devsim {

class DeviceConfig {
  public:
    // Reads a device template: the first line is the header; every later line
    // that ends with a line end and holds a '-' is a parameter (key lower-cased,
    // value after the first '-', CR removed); a line starting "SV" gives the
    // communication module version. Other lines are ignored.
    static DeviceConfig from_template(std::string_view text);

    // False (and `value` untouched) when the key is not held. Keys are matched
    // after lower-casing.
    bool value(std::string_view key, std::string& value) const;
    // Replaces the value of a held key in place; a new key is added at the end.
    void set(std::string_view key, std::string_view value);

    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    const std::string& module_version() const { return module_version_; }
    void set_module_version(std::string_view version) { module_version_ = version; }

    // The parameter lines of a read, without line ends, in memory order. Three
    // or more consecutive keys made of one prefix without digits and the
    // numbers n, n+1, ... (no leading zero) with one value become one line
    // "prefix n:m-value".
    std::vector<std::string> read_lines() const;

    // One written line without its line end: "key-value". False for a line
    // without '-' or with an empty key, which changes nothing.
    static bool parse_line(std::string_view line, std::string& key, std::string& value);

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::string module_version_;
};

// Splits a payload into lines at LF (a CR before the LF is dropped); text after
// the last LF is a line too.
std::vector<std::string> split_lines(std::string_view payload);

}  // namespace korvan::devsim
