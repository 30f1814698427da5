// The request reader and both dispatchers on arbitrary request bytes: the
// header block as the server hands it over, then the POST processing.
#include "fuzz/fuzz_support.h"
#include "web/post_dispatch.h"
#include "web/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvan::fuzz::prepare_process();
    korvan::fuzz::reset_between_inputs();
    std::string answer;
    korvan::web_request request;
    const std::string_view bytes = korvan::fuzz::as_text(data, size);
    korvan::read_request(bytes.data(), bytes.size(), answer, request, korvan::RequestContext{8080});
    if (!request.url.empty()) {
        korvan::dispatch_post(request);
    }
    return 0;
}
