#include "web/post_dispatch.h"

#include "ui/journal.h"
#include "web/answers.h"

namespace korvan {

void write_configuration_download(std::string& answer, bool /*variant*/) {
    write_answer(answer, AnswerType::config_download, "");
}

void dispatch_post(const web_request& request) {
    if (command_number(request.url) < 1) {
        json_error("POST UNKNOWN QUERY: " + request.url);
    }
}

}  // namespace korvan
