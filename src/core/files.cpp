/*
 * Reads and writes whole files through UTF-8 paths and reports every failure as false rather than
 * throwing. read_whole does the reading for both plain and confined reads. read_file_inside first
 * resolves the folder and the file to canonical form and compares their parts. replace_whole_file
 * uses write_whole_file and remove_file to swap new content in by a rename.
 */
#include "core/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/utf8_path.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

bool read_whole(const fs::path& path, std::string& bytes) {
    if (path.empty()) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Read in blocks: large files (firmware, big web assets) arrive in one pass.
    std::string content;
    char block[64 * 1024];
    // A short final block fails the read but still sets gcount, so the tail is appended; the next
    // pass reads nothing and ends the loop. Example: 70,000 bytes arrive as 65,536 and then 4,464.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        content.append(block, static_cast<std::size_t>(in.gcount()));
    }
    if (content.empty()) {
        return false;
    }
    // `bytes` is changed only on success, so a failed or empty read leaves the caller's buffer as
    // it was.
    bytes = std::move(content);
    return true;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes) {
    return read_whole(path_from_utf8(path), bytes);
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
    const fs::path file = path_from_utf8(path);
    if (file.empty()) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed final flush count as a failure too.
    out.close();
    return !out.fail();
}

bool read_file_inside(const std::string& folder, const std::string& relative, std::string& bytes) {
    const fs::path folder_path = path_from_utf8(folder);
    const fs::path relative_path = path_from_utf8(relative);
    if (folder_path.empty() || relative_path.empty()) {
        return false;
    }
    std::error_code error;
    const fs::path base = fs::canonical(folder_path, error);
    if (error) {
        return false;
    }
    // relative_path() drops any root, so an absolute `relative` such as /x is looked up as x below
    // the folder. canonical fails for a file that does not exist.
    const fs::path file = fs::canonical(folder_path / relative_path.relative_path(), error);
    if (error) {
        return false;
    }
    // Inside means: the base's parts are the first parts of the file's path.
    const auto [base_end, file_at] =
        std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    // file_at at the end means the file is the folder itself, which is refused.
    if (base_end != base.end() || file_at == file.end()) {
        return false;
    }
    return read_whole(file, bytes);
}

bool replace_whole_file(const std::string& path, const std::string& bytes) {
    const std::string fresh = path + ".korvan-new";
    // Whatever sits under the temporary name (a link, say) goes first, so the
    // new content is written into a file of our own.
    remove_file(fresh);
    if (!write_whole_file(fresh, bytes)) {
        remove_file(fresh);
        return false;
    }
    std::error_code error;
    fs::rename(path_from_utf8(fresh), path_from_utf8(path), error);
    if (error) {
        remove_file(fresh);
        return false;
    }
    return true;
}

bool file_exists(const std::string& path) {
    const fs::path file = path_from_utf8(path);
    if (file.empty()) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    return static_cast<bool>(in);
}

void remove_file(const std::string& path) {
    const fs::path file = path_from_utf8(path);
    if (file.empty()) {
        return;
    }
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace korvan
