#include "core/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/utf8_path.h"
#include "platform/durable_file.h"
#include "platform/random.h"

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
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        content.append(block, static_cast<std::size_t>(in.gcount()));
    }
    if (content.empty()) {
        return false;
    }
    bytes = std::move(content);
    return true;
}

// A name for the new content beside the file it replaces: short enough for
// any file system (8.3 on FAT) whatever the target's own name, and random so
// that two writers, or a leftover of an earlier attempt, never meet.
std::string temporary_name() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::uint8_t random[3] = {};
    platform::fill_random(random, sizeof random);
    std::string name = "~KV";
    for (const std::uint8_t byte : random) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0xF];
    }
    name.resize(8);
    return name + ".TMP";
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
    out.close();
    return !out.fail();
}

bool read_file_inside(const std::string& folder, const std::string& relative, std::string& bytes) {
    std::string path;
    std::uint64_t size = 0;
    return find_file_inside(folder, relative, path, size) && read_whole_file(path, bytes);
}

bool find_file_inside(const std::string& folder, const std::string& relative, std::string& path,
                      std::uint64_t& size) {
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
    const fs::path file = fs::canonical(folder_path / relative_path.relative_path(), error);
    if (error) {
        return false;
    }
    // Inside means: the base's parts are the first parts of the file's path.
    const auto [base_end, file_at] =
        std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (base_end != base.end() || file_at == file.end() || !fs::is_regular_file(file, error)) {
        return false;
    }
    size = fs::file_size(file, error);
    if (error) {
        return false;
    }
    path = utf8_of_path(file);
    return true;
}

bool replace_whole_file(const std::string& path, const std::string& bytes) {
    const fs::path target = path_from_utf8(path);
    if (target.empty()) {
        return false;
    }
    const fs::path folder = target.parent_path();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string fresh = utf8_of_path(folder / temporary_name());
        int error = 0;
        switch (platform::write_new_file_durably(fresh, bytes, error)) {
            case platform::NewFile::exists:
                continue;
            case platform::NewFile::failed:
                remove_file(fresh);
                return false;
            case platform::NewFile::written:
                break;
        }
        // The old file stays whole until this moment; a link at `path` is
        // replaced itself, never written through.
        std::error_code renamed;
        fs::rename(path_from_utf8(fresh), target, renamed);
        if (renamed) {
            remove_file(fresh);
            return false;
        }
        platform::flush_folder(folder.empty() ? "." : utf8_of_path(folder));
        return true;
    }
    return false;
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
