#include "core/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace korvan {

bool read_whole_file(const std::string& path, std::string& bytes) {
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

bool write_whole_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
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
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::canonical(folder, error);
    if (error) {
        return false;
    }
    const fs::path file =
        fs::canonical(fs::path(folder) / fs::path(relative).relative_path(), error);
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
    path = file.string();
    return true;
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
    std::filesystem::rename(fresh, path, error);
    if (error) {
        remove_file(fresh);
        return false;
    }
    return true;
}

bool file_exists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

void remove_file(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace korvan
