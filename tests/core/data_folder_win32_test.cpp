// Where korvan.exe finds js/, devs/ and data/ when it is not started in that
// folder: unpacked beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data_folder.h"
#include "support/test_support.h"

namespace korvan {
namespace {

TEST(InstalledDataFolder, IsTheFolderOfTheExecutable) {
    EXPECT_EQ(installed_data_folder("C:\\Korvan\\korvan.exe"), "C:\\Korvan");
    EXPECT_EQ(installed_data_folder("C:/Users/tech/korvan-windows/./korvan.exe"),
              "C:\\Users\\tech\\korvan-windows");
    EXPECT_EQ(installed_data_folder(""), "");
}

TEST(InstalledDataFolder, ChosenWhenTheCurrentFolderHasNoPage) {
    test::TempDir dir;
    dir.write("korvan/js/index.html", "<html></html>");
    dir.write("elsewhere/readme.txt", "");
    const std::string executable = dir.path() + "/korvan/korvan.exe";
    const DataFolder data = choose_data_folder("", dir.path() + "/elsewhere", executable);
    EXPECT_EQ(data.source, DataFolderSource::beside_executable);
    EXPECT_EQ(std::filesystem::path(data.path), std::filesystem::path(dir.path() + "/korvan"));
}

}  // namespace
}  // namespace korvan
