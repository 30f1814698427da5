/*
 * Answers the web application's GET requests that no API query matched, from files under js/ in
 * the working directory. answer_static_or_unknown tries its cases in a fixed order: the index
 * page, then files picked by an extension the target contains, then the exit query, the scenario
 * page, and finally a logged 404. Every path to the disk first goes through safe_static_target. A
 * file larger than kFilePieceBytes can be left to the caller to stream: only its headers are
 * written. When the index page cannot be read, a page names where js/ was looked for, using the
 * text given to set_web_folder_places.
 */
#include "web/static_files.h"

#include <array>
#include <filesystem>

#include "core/files.h"
#include "core/flags.h"
#include "ui/journal.h"
#include "web/answers.h"

namespace korvan {
namespace {

// An exact match only: the same path with other or reordered parameters falls through to the
// unknown-query answer.
constexpr std::string_view kExitQuery = "/tuning/device?id=-1&exit";

struct ExtensionRule {
    std::string_view extension;
    AnswerType type;
};

// Checked in this order. The first rule whose extension appears anywhere in the target and whose
// file is found and non-empty gives the answer. For "/a.css.png" the .css rule is tried first, and
// if that file exists it goes out typed as css.
constexpr std::array<ExtensionRule, 5> kExtensionRules = {{
    {".css", AnswerType::css},
    {".js", AnswerType::script},
    {".png", AnswerType::png},
    {".ico", AnswerType::ico},
    {".svg", AnswerType::svg},
}};

// Empty until set_web_folder_places is called; answer_missing_page then falls back to the working
// directory.
std::string folder_places;

// Reads js/<target> when the target is safe to use as a path and the file,
// links resolved, is inside js/.
bool read_web_file(std::string_view target, std::string& bytes) {
    return safe_static_target(target) && read_file_inside("js", std::string(target), bytes);
}

// Answers the file at `target` (whole, or its headers with `streamed` set for a
// large one); false when there is no such file or it is empty.
bool answer_web_file(std::string_view target, AnswerType type, std::string& answer,
                     StreamedFile* streamed) {
    if (!safe_static_target(target)) {
        return false;
    }
    std::string path;
    std::uint64_t size = 0;
    // An empty file counts as missing, so the caller goes on to the next rule and, failing all of
    // them, to the 404.
    if (!find_file_inside("js", std::string(target), path, size) || size == 0) {
        return false;
    }
    // Strictly larger: a file of exactly 65536 bytes is still read and answered whole. A
    // 100000-byte file gets only its head, and the path and size go to the caller.
    if (streamed != nullptr && size > kFilePieceBytes) {
        write_answer_head(answer, type, size);
        streamed->path = std::move(path);
        streamed->size = size;
        return true;
    }
    std::string bytes;
    if (!read_whole_file(path, bytes)) {
        return false;
    }
    write_answer(answer, type, bytes);
    return true;
}

// Turns each newline into <br>, so the places, which come one per line, show as separate lines
// inside the <code> element.
std::string html_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Without it the browser shows an empty answer and the technician has no clue.
void answer_missing_page(std::string& answer) {
    std::string places = folder_places;
    if (places.empty()) {
        std::error_code error;
        // With an error code, current_path returns an empty path on failure, so the page then just
        // says "js".
        places = (std::filesystem::current_path(error) / "js").string();
    }
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        "<title>Korvan: нет файлов страницы</title></head>\n"
        "<body style=\"font-family:sans-serif;max-width:44em;margin:2em auto;line-height:1.4\">\n"
        "<h1>Страница конфигуратора не найдена</h1>\n"
        "<p>Korvan работает, но не нашёл файлы веб-приложения: папку <code>js/</code> "
        "с файлом <code>index.html</code>.</p>\n<p>Где искал:<br><code>";
    page += html_escaped(places);
    page +=
        "</code></p>\n<p>Закройте Korvan и запустите его снова с папкой, в которой лежит "
        "<code>js/</code>:<br><code>korvan --workdir ПАПКА</code><br>или запустите его из "
        "этой папки. После установки пакета файлы лежат в <code>/usr/share/korvan</code>.</p>\n"
        "</body></html>\n";
    write_answer_with_status(answer, "404 Not Found", AnswerType::html, page);
}

// Only the index page gets the explanatory page; a missing scenario page gets the plain 404.
void answer_page(std::string_view file_target, std::string& answer) {
    std::string bytes;
    if (read_web_file(file_target, bytes)) {
        write_answer(answer, AnswerType::html, bytes);
    } else if (file_target == "/index.html") {
        answer_missing_page(answer);
    } else {
        write_not_found(answer);
    }
}

}  // namespace

bool safe_static_target(std::string_view target) {
    if (target.find('\\') != std::string_view::npos ||
        target.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The loop uses <= so that an empty last segment after a trailing slash is still visited. For
    // "/a/../b" the segments are "", "a", "..", "b", and the third one rejects it. An empty target
    // gives a single empty segment and is accepted.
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

void set_web_folder_places(const std::string& places) {
    folder_places = places;
}

void answer_static_or_unknown(std::string_view target, std::string& answer,
                              StreamedFile* streamed) {
    if (target == "/" || target == "/index.html") {
        answer_page("/index.html", answer);
        return;
    }
    for (const ExtensionRule& rule : kExtensionRules) {
        if (target.find(rule.extension) != std::string_view::npos &&
            answer_web_file(target, rule.type, answer, streamed)) {
            return;
        }
    }
    // Answers OK first and only then sets stop_flag, which ends the program.
    if (target == kExitQuery) {
        write_ok(answer);
        stop_flag = true;
        return;
    }
    if (target == "/scenario/index.html") {
        answer_page(target, answer);
        return;
    }
    // The target goes to the journal through json_error before the 404 is written.
    std::string message = "GET UNKNOWN QUERY: ";
    message += target;
    json_error(message);
    write_not_found(answer);
}

}  // namespace korvan
