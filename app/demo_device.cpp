#include "app/demo_device.h"

#include <cstdio>

#include "config/product_data.h"
#include "core/files.h"
#include "devsim/simulator.h"

namespace korvan {

bool start_demo_device(std::vector<std::string>& ports, std::string& error) {
    devsim::SimOptions options;
    options.device.type = kDemoDeviceType;
    options.device.cipher_table = product_data.cipher_table;
    const std::string template_path = std::string("devs/") + kDemoDeviceType + ".ini";
    if (!read_whole_file(template_path, options.template_text)) {
        std::fprintf(stderr, "demo device: no template %s, using a built-in configuration\n",
                     template_path.c_str());
    }
    // Lives until the process ends: the link thread may use its port until then.
    static devsim::Simulator* simulator = new devsim::Simulator(options);
    if (!simulator->start()) {
        error = "The demo device could not start: no pseudo-terminal available";
        return false;
    }
    ports.push_back(simulator->slave_path());
    std::fprintf(stderr, "demo device on %s (password %s)\n", simulator->slave_path().c_str(),
                 options.device.password.c_str());
    return true;
}

}  // namespace korvan
