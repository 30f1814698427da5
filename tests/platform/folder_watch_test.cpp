// The device folder watch: a new or removed entry ends a wait, so does a wake
// from another thread; several of either count as one.
#include "platform/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace korvan::platform {
namespace {

// Long enough never to end a wait that something else should end first.
constexpr std::uint32_t kLongMs = 60000;

TEST(FolderWatch, EntriesAddedOrRemovedOrRightsChangedEndAWait) {
    test::TempDir dev;
    FolderWatch watch;
    ASSERT_TRUE(watch.watch(dev.path()));
    EXPECT_EQ(watch.wait(0), FolderWatch::Wake::time);

    dev.write("ttyACM0", "");
    dev.write("ttyACM1", "");
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::change);
    EXPECT_EQ(watch.wait(0), FolderWatch::Wake::time) << "both events were one change";

    ASSERT_EQ(chmod((dev.path() + "/ttyACM0").c_str(), 0600), 0);
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::change);
    std::filesystem::remove(dev.path() + "/ttyACM1");
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::change);

    // What happens deeper down is not the folder's own change.
    std::filesystem::create_directory(dev.path() + "/pts");
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::change);
    dev.write("pts/3", "");
    EXPECT_EQ(watch.wait(0), FolderWatch::Wake::time);
}

TEST(FolderWatch, AWakeFromAnotherThreadEndsAWait) {
    test::TempDir dev;
    FolderWatch watch;
    ASSERT_TRUE(watch.watch(dev.path()));
    watch.wake();
    watch.wake();
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::woken);
    EXPECT_EQ(watch.wait(0), FolderWatch::Wake::time);
    std::thread waker([&] { watch.wake(); });
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::woken);
    waker.join();
}

TEST(FolderWatch, AFolderThatCannotBeWatchedStillWaitsAndWakes) {
    FolderWatch watch;
    EXPECT_FALSE(watch.watch("/nonexistent/korvan-dev"));
    EXPECT_EQ(watch.wait(1), FolderWatch::Wake::time);
    watch.wake();
    EXPECT_EQ(watch.wait(kLongMs), FolderWatch::Wake::woken);
}

}  // namespace
}  // namespace korvan::platform
