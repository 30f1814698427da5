// The text of the About dialog: the core's version, then what the web
// application's version notes (js/whatsnew.txt) say about itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The core's version as the API reports it.
constexpr std::string_view kCoreVersion = "5.2.38";

// UTF-8. `whatsnew` is the file's content (UTF-8), or nothing when it could not
// be read. The notes' heading is added: its lines from the first through the
// one holding "Copyright", when that line is among the first ten; otherwise
// (and without the file) the text ends after "Web-приложение:" and a line break.
std::string about_text(const std::optional<std::string>& whatsnew);

// The four paragraphs of the help message.
std::string_view about_help_text();

}  // namespace korvan
