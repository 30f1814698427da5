/*
 * Starts the simulated device on a pseudo-terminal and hands back its port path, so the port is
 * listed like a plugged-in one. Options begin with the default type and the product cipher table,
 * and a template may then override them. A failed template load only warns. The simulator is never
 * freed.
 */
#include "app/demo_device.h"

#include <cstdio>

#include "config/product_data.h"
#include "devsim/simulator.h"
#include "devsim/workdir_files.h"

namespace korvan {

bool start_demo_device(std::vector<std::string>& ports, std::string& error) {
    devsim::SimOptions options;
    options.device.type = devsim::kDefaultType;
    options.device.cipher_table = product_data.cipher_table;
    std::string template_error;
    // "." is the working directory, which run_program has already moved to the data folder before
    // it calls this hook.
    if (!devsim::load_template(".", options, template_error)) {
        std::fprintf(stderr, "demo device: %s; using a built-in configuration\n",
                     template_error.c_str());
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
