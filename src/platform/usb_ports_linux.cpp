#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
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
    const fs::path class_folder = root / "class" / "tty";
    DIR* entries = opendir(class_folder.c_str());
    if (entries == nullptr) {
        return {};
    }
    char target[PATH_MAX];
    while (const dirent* entry = readdir(entries)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // Each entry links to the tty's place in the device tree. Most are
        // virtual terminals or built-in serial lines with no USB bus on that
        // path: reading the link rules them out without a lookup that fails.
        const ssize_t length = readlinkat(dirfd(entries), entry->d_name, target, sizeof target);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof target &&
            std::string_view(target, static_cast<std::size_t>(length)).find("/usb") ==
                std::string_view::npos) {
            continue;
        }
        const fs::path tty = class_folder / entry->d_name;
        if (is_device_port(tty, root)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(entries);
    std::sort(names.begin(), names.end());
    std::vector<UsbPort> ports;
    for (const std::string& name : names) {
        ports.push_back({name, source.dev_root + "/" + name});
    }
    return ports;
}

}  // namespace korvan::platform
