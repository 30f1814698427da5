/*
 * Checks that loaded-file text is captured only while both console_shown and file_capture are set.
 * take_loaded_files hands over the text gathered so far, joined as is. When nothing is pending it
 * returns false and leaves out untouched.
 */
#include "ui/loaded_files.h"

#include <gtest/gtest.h>

#include "core/flags.h"

namespace korvan {
namespace {

TEST(LoadedFiles, CollectedOnlyWhileTheWindowShowsAndCaptureIsOn) {
    std::string out = "untouched";
    for (const auto& [shown, capture] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        console_shown = shown;
        file_capture = capture;
        capture_loaded_file("lost");
    }
    EXPECT_FALSE(take_loaded_files(out));
    EXPECT_EQ(out, "untouched");

    console_shown = true;
    file_capture = true;
    capture_loaded_file("first\r\n");
    capture_loaded_file("second");
    console_shown = false;
    file_capture = false;
    ASSERT_TRUE(take_loaded_files(out));
    EXPECT_EQ(out, "first\r\nsecond");
    EXPECT_FALSE(take_loaded_files(out));
}

}  // namespace
}  // namespace korvan
