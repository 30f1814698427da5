// An encrypted configuration file as uploaded, then opened with a password:
// the first byte gives the password's length, the password follows, the file
// is the rest.
#include <string>

#include "config/cry_upload.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvan::fuzz::prepare_process();
    if (size == 0) {
        return 0;
    }
    const std::size_t password_length = std::min<std::size_t>(data[0] % 40, size - 1);
    const std::string_view password = korvan::fuzz::as_text(data + 1, password_length);
    const std::string_view file =
        korvan::fuzz::as_text(data + 1 + password_length, size - 1 - password_length);
    if (korvan::accept_cry_upload(file)) {
        std::string text;
        korvan::open_cry_upload(password, text);
    }
    return 0;
}
