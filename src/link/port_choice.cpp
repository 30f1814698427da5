/*
 * Checks a requested port against discovery's candidates, matching either the listed name or the
 * path that name resolves to; an empty name is refused.
 */
#include "link/port_choice.h"

#include <algorithm>

#include "link/port_discovery.h"
#include "link/serial_link.h"

namespace korvan {

bool is_offered_port(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    const std::string path = port_path(std::string(name));
    const std::vector<PortCandidate> candidates = port_candidates(port_discovery_setup());
    return std::any_of(candidates.begin(), candidates.end(), [&](const PortCandidate& candidate) {
        return candidate.name == name || candidate.path == path;
    });
}

}  // namespace korvan
