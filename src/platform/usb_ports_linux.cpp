#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/usb_ports.h"

namespace korvan::platform {
namespace {

namespace fs = std::filesystem;

struct UsbKind {
    std::string_view vendor;
    std::string_view product;
};

constexpr UsbKind kDeviceKinds[] = {{"0483", "5740"}, {"0e8d", "0003"}};

std::string first_word(const fs::path& path) {
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

bool same_id(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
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
            const std::string vendor_id = first_word(vendor);
            const std::string product_id = first_word(folder / "idProduct");
            return std::any_of(
                std::begin(kDeviceKinds), std::end(kDeviceKinds), [&](const UsbKind& kind) {
                    return same_id(vendor_id, kind.vendor) && same_id(product_id, kind.product);
                });
        }
        folder = folder.parent_path();
    }
    return false;
}

}  // namespace

std::vector<UsbPort> usb_device_ports(const UsbPortSource& source,
                                      std::vector<std::string>& /*failures*/) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path root = fs::canonical(source.sysfs_root, error);
    if (error) {
        return {};
    }
    fs::directory_iterator entries(root / "class" / "tty", error);
    if (error) {
        return {};
    }
    for (const fs::directory_entry& entry : entries) {
        // Most ttys are virtual terminals without a device link: skipping them
        // spares a walk up the tree for each, on every poll without a port.
        if (fs::exists(entry.path() / "device", error) && is_device_port(entry.path(), root)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<UsbPort> ports;
    for (const std::string& name : names) {
        ports.push_back({name, source.dev_root + "/" + name});
    }
    return ports;
}

}  // namespace korvan::platform
