/*
 * Lists removable drives from the mounts file. Each line whose source is an absolute path has that
 * path resolved through links and its block name checked for a sysfs removable flag, its own or
 * its disk's. Its mount point is then added once, with the label whose link in the labels folder
 * resolves to the same device. Escapes in mount fields and label names are decoded first. A mounts
 * file that cannot be opened gives no entries.
 */
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/drives.h"

namespace korvan::platform {
namespace {

namespace fs = std::filesystem;

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// The mounts file writes space, tab, newline and backslash as \ooo.
std::string decode_octal_escapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 3 < size keeps all three digits in range; e.g. "a\040b" becomes "a b".
        if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
            is_octal(text[i + 2]) && is_octal(text[i + 3])) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8)));
            // Past the digits; the loop's ++i skips the last.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Label links write unsafe characters as \xHH.
std::string decode_hex_escapes(const std::string& text) {
    const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // e.g. "MY\x20DISK" becomes "MY DISK".
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
            is_hex(text[i + 3])) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    // A path that cannot be resolved is compared as written.
    return error ? path : real;
}

bool flag_file_is_one(const fs::path& path) {
    std::ifstream in(path);
    char value = '0';
    // A missing or empty flag file counts as not removable.
    return in.get(value) && value == '1';
}

// A partition (sdb1, mmcblk0p1) takes the removable flag of its disk.
bool is_removable(const std::string& sysfs, const std::string& block_name) {
    const fs::path block = fs::path(sysfs) / "block";
    if (flag_file_is_one(block / block_name / "removable")) {
        return true;
    }
    std::error_code error;
    for (const fs::directory_entry& disk : fs::directory_iterator(block, error)) {
        const std::string disk_name = disk.path().filename().string();
        // The disk is an entry whose name strictly prefixes the partition's and that holds a
        // folder of that name, as sdb holds sdb1; the first match decides.
        if (block_name.size() > disk_name.size() && block_name.rfind(disk_name, 0) == 0 &&
            fs::exists(disk.path() / block_name, error)) {
            return flag_file_is_one(disk.path() / "removable");
        }
    }
    return false;
}

std::string label_of(const std::string& labels_dir, const fs::path& device) {
    std::error_code error;
    for (const fs::directory_entry& link : fs::directory_iterator(labels_dir, error)) {
        if (resolved(link.path()) == device) {
            return decode_hex_escapes(link.path().filename().string());
        }
    }
    return {};
}

}  // namespace

std::vector<Drive> removable_drives(const DriveSources& sources) {
    std::vector<Drive> drives;
    std::ifstream mounts(sources.mounts);
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device_text;
        std::string mount_text;
        if (!(fields >> device_text >> mount_text) || device_text.empty() ||
            device_text[0] != '/') {
            continue;
        }
        const fs::path device = resolved(decode_octal_escapes(device_text));
        const std::string mount_point = decode_octal_escapes(mount_text);
        if (!is_removable(sources.sysfs, device.filename().string())) {
            continue;
        }
        // A mount point mounted again keeps its first entry.
        bool listed = false;
        for (const Drive& drive : drives) {
            listed = listed || drive.mount_point == mount_point;
        }
        if (!listed) {
            // The label stays empty when no link resolves to this device.
            drives.push_back({mount_point, label_of(sources.labels, device)});
        }
    }
    return drives;
}

}  // namespace korvan::platform
