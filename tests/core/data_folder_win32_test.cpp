// Where korvan.exe finds js/, devs/ and data/ when it is not started in that
// folder: unpacked beside it, in a folder named in any letters.
#include <gtest/gtest.h>

#include <string>

#include "core/data_folder.h"
#include "core/utf8_path.h"
#include "support/test_support.h"

namespace korvan {
namespace {

// "Мои программы\Корван 1 Ω": Cyrillic, blanks and a letter outside every
// single-byte code page that has Cyrillic.
const std::string kUnpacked =
    "\xD0\x9C\xD0\xBE\xD0\xB8 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1"
    "\x8B\\\xD0\x9A\xD0\xBE\xD1\x80\xD0\xB2\xD0\xB0\xD0\xBD 1 \xCE\xA9";

TEST(InstalledDataFolder, IsTheFolderOfTheExecutable) {
    EXPECT_EQ(installed_data_folder("C:\\Korvan\\korvan.exe"), "C:\\Korvan");
    EXPECT_EQ(installed_data_folder("C:/Users/tech/korvan-windows/./korvan.exe"),
              "C:\\Users\\tech\\korvan-windows");
    EXPECT_EQ(installed_data_folder("C:\\" + kUnpacked + "\\korvan.exe"), "C:\\" + kUnpacked);
    EXPECT_EQ(installed_data_folder(""), "");
}

TEST(InstalledDataFolder, ChosenWhenTheCurrentFolderHasNoPage) {
    test::TempDir dir;
    for (const std::string& name : {std::string("korvan"), kUnpacked}) {
        dir.write(name + "/js/index.html", "<html></html>");
        dir.write("elsewhere/readme.txt", "");
        const std::string executable = dir.path() + "/" + name + "/korvan.exe";
        const DataFolder data = choose_data_folder("", dir.path() + "/elsewhere", executable);
        EXPECT_EQ(data.source, DataFolderSource::beside_executable) << name;
        EXPECT_EQ(path_from_utf8(data.path), path_from_utf8(dir.path() + "/" + name)) << name;
    }
}

TEST(InstalledDataFolder, CurrentFolderInAnyLettersIsUsedWhenItHoldsThePage) {
    test::TempDir dir;
    dir.write(kUnpacked + "/js/index.html", "<html></html>");
    const std::string current = dir.path() + "/" + kUnpacked;
    const DataFolder data = choose_data_folder("", current, "C:\\elsewhere\\korvan.exe");
    EXPECT_EQ(data.source, DataFolderSource::current);
    EXPECT_EQ(data.path, current);
}

}  // namespace
}  // namespace korvan
