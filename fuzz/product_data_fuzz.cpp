// The product data files (model table, model sets, cipher table) as read at start.
#include <string>
#include <vector>

#include "config/product_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = korvan::fuzz::as_text(data, size);
    std::string error;
    std::vector<korvan::ModelRecord> table;
    korvan::parse_model_table(text, table, error);
    korvan::ProductData sets;
    korvan::parse_model_sets(text, sets, error);
    korvan::SubstitutionTable cipher{};
    korvan::parse_cipher_table(text, cipher, error);
    return 0;
}
