// Files of the web application under js/ in the working directory.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Whether a request target may be looked up on disk: a ".." path segment, a
// backslash or a NUL never reaches the file system.
bool safe_static_target(std::string_view target);

// The static rules for a GET that matched no API query: index page, style,
// script and image files by the extension the target contains, the exit query,
// the scenario page, and finally the unknown-query answer. Writes at most one
// answer; the index pages that cannot be read leave `answer` empty.
void answer_static_or_unknown(std::string_view target, std::string& answer);

}  // namespace korvan
