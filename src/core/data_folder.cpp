/*
 * Picks the folder the program works in by testing candidates in turn for a js/ subfolder. The
 * command-line folder wins without any check. Next come the current folder and then the data
 * folder derived from the executable's location. Failing both, the current folder is returned,
 * marked as holding none. Paths pass through the UTF-8 conversions, so non-ASCII folder names
 * survive.
 */
#include "core/data_folder.h"

#include <filesystem>
#include <system_error>

#include "core/utf8_path.h"
#include "platform/executable_path.h"

namespace korvan {
namespace {

bool holds_web_application(const std::string& folder) {
    const std::filesystem::path path = path_from_utf8(folder);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing. An empty path,
    // from an unconvertible name or an unknown executable, is rejected first.
    return !path.empty() && std::filesystem::is_directory(path / "js", error);
}

}  // namespace

std::string installed_data_folder(const std::string& executable) {
    if (executable.empty()) {
        return {};
    }
    const std::filesystem::path bin = path_from_utf8(executable).parent_path();
    const std::filesystem::path data =
        (bin / platform::kInstalledDataFromExecutable).lexically_normal();
    // "bin/." normalises to "bin/": the folder itself, without the separator.
    return utf8_of_path(data.has_filename() ? data : data.parent_path());
}

DataFolder choose_data_folder(const std::string& workdir_option, const std::string& current,
                              const std::string& executable) {
    if (!workdir_option.empty()) {
        return {workdir_option, DataFolderSource::option};
    }
    // A current folder the system cannot name (removed meanwhile) is still ".".
    const std::string here = current.empty() ? "." : current;
    if (holds_web_application(here)) {
        return {here, DataFolderSource::current};
    }
    if (const std::string installed = installed_data_folder(executable);
        holds_web_application(installed)) {
        return {installed, DataFolderSource::beside_executable};
    }
    return {here, DataFolderSource::none};
}

}  // namespace korvan
