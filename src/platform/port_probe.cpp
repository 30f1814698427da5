#include "platform/port_probe.h"

namespace korvan::platform {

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
