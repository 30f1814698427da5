// Removable drives (some devices also show up as a USB drive that takes
// configuration and firmware files). Linux: the mounted file systems of
// removable block devices; the sources are parameters so tests can describe a
// fake machine. Windows: the removable drive letters ("E:"), sources unused.
#pragma once

#include <string>
#include <vector>

namespace korvan::platform {

struct DriveSources {
    std::string mounts = "/proc/self/mounts";   // "device mount-point type options ..." lines
    std::string sysfs = "/sys";                 // block/<disk>/removable
    std::string labels = "/dev/disk/by-label";  // label -> device links
};

struct Drive {
    std::string mount_point;  // the folder files are written to ("E:" on Windows)
    std::string label;        // file-system label as the system gives it (UTF-8), may be empty
};

// Removable drives in the order they were mounted (Windows: letter order); a
// mount point is listed once.
std::vector<Drive> removable_drives(const DriveSources& sources = {});

}  // namespace korvan::platform
