// Files of the web application under js/ in the working directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// A file answer sent piece by piece: the answer text holds its status line and
// headers, its bytes are read from `path` as the client takes them, so a slow
// reader never makes the server hold a whole large file.
struct StreamedFile {
    std::string path;  // empty: nothing to stream
    std::uint64_t size = 0;
};

// Files up to this size are answered whole; larger ones go out in pieces of
// at most this size per connection.
constexpr std::size_t kFilePieceBytes = 64 * 1024;

// Whether a request target may be looked up on disk: a ".." path segment, a
// backslash or a NUL never reaches the file system.
bool safe_static_target(std::string_view target);

// Where the program looked for js/ (UTF-8, one place per line), named by the
// page answered when there is no index page. Set before the server starts;
// without it the page names the working directory.
void set_web_folder_places(const std::string& places);

// The static rules for a GET that matched no API query: index page, style,
// script and image files by the extension the target contains, the exit query,
// the scenario page, and finally the unknown-query answer. Writes exactly one
// answer; an index page that cannot be read is answered with a page that says
// where the files were looked for. With `streamed`, a file larger than
// kFilePieceBytes is left there to be streamed: only its headers are written.
void answer_static_or_unknown(std::string_view target, std::string& answer,
                              StreamedFile* streamed = nullptr);

}  // namespace korvan
