#include "platform/port_probe.h"

namespace korvan::platform {

bool is_same_device(const DeviceIdentity& port, const DeviceIdentity& open_file) {
    // A USB port is the same hardware under any node, even one a container made.
    return open_file.device == port.device &&
           (!port.pseudo_terminal || open_file.instance == port.instance);
}

std::string port_busy_text(const std::string& path, const PortHolder& holder) {
    std::string text = "port " + path + " is busy";
    if (holder.found) {
        text += ", held by " +
                (holder.program.empty() ? std::string("a process") : holder.program) + " (pid " +
                std::to_string(holder.id) + ")";
    }
    return text;
}

}  // namespace korvan::platform
