#include <windows.h>

#include "platform/port_probe.h"

namespace korvan::platform {

// Windows names no holder of a device to a normal user without a kernel
// handle walk; an exclusive open (below) is what finds a held port here.
std::vector<PortHolder> find_port_holders(const std::vector<std::string>& paths) {
    return std::vector<PortHolder>(paths.size());
}

PortHolder find_port_holder(const std::string& /*path*/) {
    return {};
}

bool can_open_exclusively(const std::string& path) {
    return opens_exclusively(path);
}

bool opens_exclusively(const std::string& path) {
    // The stand-in device's pipe is free when an instance waits for a client;
    // asking so does not connect, so a probe never makes it busy for a moment.
    if (path.rfind("\\\\.\\pipe\\", 0) == 0) {
        return WaitNamedPipeA(path.c_str(), 1) != 0;
    }
    // No sharing: the open fails while anyone, this program's own link
    // included, holds the port.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
}

}  // namespace korvan::platform
