/*
 * Builds one temporary machine of folders and checks the order choose_data_folder follows. An
 * option path wins as given. Next comes a current folder holding a js folder, then the installed
 * folder derived from the executable if it holds js. Otherwise the current folder is used with
 * source none. installed_data_folder is checked on its own for its share/korvan path.
 */
#include "core/data_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvan {
namespace {

// "Мои программы/Корван 1 Ω": a folder named in Cyrillic, with blanks and a
// letter outside every single-byte code page that has Cyrillic.
const std::string kUnpacked =
    "\xD0\x9C\xD0\xBE\xD0\xB8 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1"
    "\x8B/\xD0\x9A\xD0\xBE\xD1\x80\xD0\xB2\xD0\xB0\xD0\xBD 1 \xCE\xA9";

// Folders of one machine, each named for what it holds.
class DataFolderTest : public ::testing::Test {
  protected:
    DataFolderTest() {
        dir_.write("checkout/js/index.html", "<html></html>");
        dir_.write("home/notes.txt", "");
        dir_.write("js-file/js", "a file, not a folder");
        dir_.write("usr/share/korvan/js/index.html", "<html></html>");
        dir_.write("opt/share/korvan/devs/N2016.ini", "");
        dir_.write(kUnpacked + "/js/index.html", "<html></html>");
    }
    // An empty input stays empty, so an absent option or unknown executable is passed as "" rather
    // than as the temporary root.
    std::string at(const std::string& relative) const {
        return relative.empty() ? "" : dir_.path() + "/" + relative;
    }

    test::TempDir dir_;
};

TEST_F(DataFolderTest, OptionThenCurrentFolderWithJsThenInstalledData) {
    struct Case {
        const char* name;
        std::string option;
        std::string current;
        std::string executable;
        DataFolderSource source;
        std::string chosen;
    };
    // opt/share/korvan holds devs but no js, so it is never chosen. js-file holds a file named js,
    // which does not count as the folder.
    const std::vector<Case> cases = {
        {"option wins even without js/", "home", "checkout", "usr/bin/korvan",
         DataFolderSource::option, "home"},
        {"current folder holding js/", "", "checkout", "usr/bin/korvan", DataFolderSource::current,
         "checkout"},
        {"installed data from another folder", "", "home", "usr/bin/korvan",
         DataFolderSource::beside_executable, "usr/share/korvan"},
        {"a file named js is not the page", "", "js-file", "usr/bin/korvan",
         DataFolderSource::beside_executable, "usr/share/korvan"},
        {"installed data without js/", "", "home", "opt/bin/korvan", DataFolderSource::none,
         "home"},
        {"nothing installed", "", "home", "bare/bin/korvan", DataFolderSource::none, "home"},
        {"executable unknown", "", "home", "", DataFolderSource::none, "home"},
        {"current folder named in any letters", "", kUnpacked, "usr/bin/korvan",
         DataFolderSource::current, kUnpacked},
        {"option named in any letters", kUnpacked, "home", "usr/bin/korvan",
         DataFolderSource::option, kUnpacked},
    };
    for (const Case& c : cases) {
        const std::string option = c.option.empty() ? "" : at(c.option);
        const DataFolder data = choose_data_folder(option, at(c.current), at(c.executable));
        EXPECT_EQ(data.source, c.source) << c.name;
        EXPECT_EQ(data.path, at(c.chosen)) << c.name;
    }
}

TEST(InstalledDataFolder, ShareKorvanBesideTheBinFolder) {
    EXPECT_EQ(installed_data_folder("/usr/bin/korvan"), "/usr/share/korvan");
    EXPECT_EQ(installed_data_folder("/tmp/root/usr/bin/korvan-devsim"),
              "/tmp/root/usr/share/korvan");
    // The folder above bin gets share/korvan, with the "." step dropped: /opt/./korvan/bin/korvan
    // gives /opt/korvan/share/korvan.
    EXPECT_EQ(installed_data_folder("/opt/./korvan/bin/korvan"), "/opt/korvan/share/korvan");
    EXPECT_EQ(installed_data_folder(""), "");
}

}  // namespace
}  // namespace korvan
