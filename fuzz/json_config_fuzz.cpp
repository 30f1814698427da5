// The configuration as the page posts it (JSON) read into a model.
#include "config/config_model.h"
#include "config/json_to_config.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvan::fuzz::prepare_process();
    korvan::ConfigModel model;
    korvan::json_to_config(model, korvan::fuzz::as_text(data, size));
    return 0;
}
