// Whole-file reading and writing in folders named in any letters: the paths
// are UTF-8 text and must reach the file system as the same names on every
// system, whatever its code page.
#include "core/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "support/test_support.h"

namespace korvan {
namespace {

// Cyrillic, blanks, a letter outside both Windows-1251 and Windows-1252 (Ω),
// and one outside the basic plane.
const std::vector<std::string> kFolderNames = {
    "plain",
    "\xD0\x9C\xD0\xBE\xD0\xB8 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1"
    "\x8B/\xD0\x9A\xD0\xBE\xD1\x80\xD0\xB2\xD0\xB0\xD0\xBD 1",  // Мои программы/Корван 1
    "\xCE\xA9 and \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",            // Ω and Иван
    "\xF0\x9F\x93\x81 folder",                                  // 📁 folder
};

TEST(WholeFiles, AreWrittenReadReplacedAndRemovedInAnyFolder) {
    for (const std::string& name : kFolderNames) {
        test::TempDir dir;
        dir.write(name + "/js/index.html", "<html></html>");
        const std::string folder = dir.path() + "/" + name;
        const std::string file = folder + "/\xD0\xBA\xD0\xBE\xD0\xBD\xD1\x84\xD0\xB8\xD0\xB3.ini";

        EXPECT_FALSE(file_exists(file)) << name;
        ASSERT_TRUE(write_whole_file(file, "first")) << name;
        EXPECT_TRUE(file_exists(file)) << name;
        // The same name seen by the file system, not a look-alike.
        EXPECT_TRUE(std::filesystem::is_regular_file(path_from_utf8(file))) << name;
        std::string bytes;
        ASSERT_TRUE(read_whole_file(file, bytes)) << name;
        EXPECT_EQ(bytes, "first") << name;

        ASSERT_TRUE(replace_whole_file(file, "second")) << name;
        ASSERT_TRUE(read_whole_file(file, bytes)) << name;
        EXPECT_EQ(bytes, "second") << name;
        EXPECT_FALSE(file_exists(file + ".korvan-new")) << name;

        ASSERT_TRUE(read_file_inside(folder + "/js", "/index.html", bytes)) << name;
        EXPECT_EQ(bytes, "<html></html>") << name;
        EXPECT_FALSE(read_file_inside(folder + "/js", "/missing.html", bytes)) << name;

        remove_file(file);
        EXPECT_FALSE(file_exists(file)) << name;
        EXPECT_FALSE(read_whole_file(file, bytes)) << name;
    }
}

TEST(Utf8Path, GivesBackTheTextItWasMadeFrom) {
    for (const std::string& name : kFolderNames) {
        EXPECT_EQ(utf8_of_path(path_from_utf8(name)), name);
    }
    EXPECT_TRUE(path_from_utf8("").empty());
}

}  // namespace
}  // namespace korvan
