// Text that is not UTF-8 has no name on Windows: the file functions refuse it
// instead of writing some other file or throwing.
#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "core/utf8_path.h"
#include "support/test_support.h"

namespace korvan {
namespace {

TEST(WholeFiles, TextThatIsNoUtf8NamesNoFile) {
    test::TempDir dir;
    const std::string file = dir.path() + "/bad\xFF\xFE.txt";
    EXPECT_TRUE(path_from_utf8(file).empty());
    EXPECT_FALSE(write_whole_file(file, "bytes"));
    EXPECT_FALSE(replace_whole_file(file, "bytes"));
    EXPECT_FALSE(file_exists(file));
    std::string bytes;
    EXPECT_FALSE(read_whole_file(file, bytes));
    EXPECT_FALSE(read_file_inside(dir.path(), "bad\xFF.txt", bytes));
    remove_file(file);
}

}  // namespace
}  // namespace korvan
