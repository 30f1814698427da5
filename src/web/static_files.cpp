#include "web/static_files.h"

#include <array>

#include "core/files.h"
#include "core/flags.h"
#include "ui/journal.h"
#include "web/answers.h"

namespace korvan {
namespace {

constexpr std::string_view kExitQuery = "/tuning/device?id=-1&exit";

struct ExtensionRule {
    std::string_view extension;
    AnswerType type;
};

constexpr std::array<ExtensionRule, 5> kExtensionRules = {{
    {".css", AnswerType::css},
    {".js", AnswerType::script},
    {".png", AnswerType::png},
    {".ico", AnswerType::ico},
    {".svg", AnswerType::svg},
}};

// Reads js/<target> when the target is safe to use as a path and the file,
// links resolved, is inside js/.
bool read_web_file(std::string_view target, std::string& bytes) {
    return safe_static_target(target) && read_file_inside("js", std::string(target), bytes);
}

void answer_page(std::string_view file_target, std::string& answer) {
    std::string bytes;
    if (read_web_file(file_target, bytes)) {
        write_answer(answer, AnswerType::html, bytes);
    }
}

}  // namespace

bool safe_static_target(std::string_view target) {
    if (target.find('\\') != std::string_view::npos ||
        target.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos) {
            end = target.size();
        }
        if (target.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void answer_static_or_unknown(std::string_view target, std::string& answer) {
    if (target == "/" || target == "/index.html") {
        answer_page("/index.html", answer);
        return;
    }
    for (const ExtensionRule& rule : kExtensionRules) {
        std::string bytes;
        if (target.find(rule.extension) != std::string_view::npos && read_web_file(target, bytes)) {
            write_answer(answer, rule.type, bytes);
            return;
        }
    }
    if (target == kExitQuery) {
        write_ok(answer);
        stop_flag = true;
        return;
    }
    if (target == "/scenario/index.html") {
        answer_page(target, answer);
        return;
    }
    std::string message = "GET UNKNOWN QUERY: ";
    message += target;
    json_error(message);
    write_not_found(answer);
}

}  // namespace korvan
