// Configuration and template texts loaded into a model, replacing and merging.
#include <string>

#include "config/config_loader.h"
#include "config/config_model.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvan::fuzz::prepare_process();
    // Empty input has no mode byte, so there is nothing to load.
    if (size == 0) {
        return 0;
    }
    korvan::ConfigModel model;
    std::string modem;
    // The low bit of the first byte selects merging; the text is loaded replacing first, then, if
    // selected, loaded again with the merge flag into the already filled model.
    const bool merge = (data[0] & 1) != 0;
    const std::string_view text = korvan::fuzz::as_text(data + 1, size - 1);
    korvan::load_config_text(model, modem, text, false);
    if (merge) {
        korvan::load_config_text(model, modem, text, true);
    }
    return 0;
}
