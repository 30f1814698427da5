#include "web/get_dispatch.h"

#include "core/text.h"
#include "web/answers.h"
#include "web/request.h"
#include "web/static_files.h"

namespace korvan {
namespace {

constexpr std::string_view kVersionQuery = "/tuning/device?id=-1&version=";
constexpr std::string_view kVersionAnswer = R"({ "result":{"version":"5.2.38","core":"win2"} })";

// API queries that do not need the device. Returns false when none matched.
bool answer_api_query(std::string_view target, std::string& answer) {
    if (contains(target, kVersionQuery)) {
        write_answer(answer, AnswerType::script, kVersionAnswer);
        return true;
    }
    return false;
}

}  // namespace

void dispatch_get(std::string_view target, std::string& answer) {
    if (answer_api_query(target, answer)) {
        return;
    }
    answer_static_or_unknown(target, answer);
}

}  // namespace korvan
