// Where the program finds js/, devs/ and data/: the folder it works in. An
// installed program is started from a menu in the user's home, so besides the
// folder given on the command line and the current one it looks in the data
// installed beside its executable. Every path here is UTF-8 text. Called once
// at start, before any thread.
#pragma once

#include <string>

namespace korvan {

enum class DataFolderSource {
    option,             // --workdir, used as given
    current,            // the current folder holds js/
    beside_executable,  // the installed data holds js/
    none,               // neither holds js/: the current folder, and the page is missing
};

struct DataFolder {
    std::string path;
    DataFolderSource source = DataFolderSource::none;
};

// The order: `workdir_option` when not empty; else `current` (empty: ".")
// when it holds js/; else the installed data beside `executable` (empty:
// unknown) when it holds js/; else `current`.
DataFolder choose_data_folder(const std::string& workdir_option, const std::string& current,
                              const std::string& executable);

// The installed data folder for `executable`, cleaned of "." and ".." parts;
// empty when `executable` is.
std::string installed_data_folder(const std::string& executable);

}  // namespace korvan
