#include "platform/drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace korvan::platform {
namespace {

// A fake machine: a mounts file, sysfs block entries with their removable
// flags, and label links pointing at device nodes.
class FakeMachine {
  public:
    FakeMachine() {
        dir_.write("dev/sdb1", "");
        dir_.write("dev/sdc", "");
        dir_.write("dev/sda2", "");
        dir_.write("sys/block/sda/removable", "0\n");
        dir_.write("sys/block/sda/sda2/partition", "2\n");
        dir_.write("sys/block/sdb/removable", "1\n");
        dir_.write("sys/block/sdb/sdb1/partition", "1\n");
        dir_.write("sys/block/sdc/removable", "1\n");
        std::filesystem::create_directories(dir_.path() + "/by-label");
        std::filesystem::create_symlink(dir_.path() + "/dev/sdb1",
                                        dir_.path() + "/by-label/DEVICE\\x20A\\x5c1");
    }

    DriveSources sources() const {
        return {dir_.path() + "/mounts", dir_.path() + "/sys", dir_.path() + "/by-label"};
    }

    void mounts(const std::string& text) const {
        std::string with_paths;
        std::size_t at = 0;
        // "@" stands for the fake root in device paths.
        for (std::size_t next = text.find('@'); next != std::string::npos;
             next = text.find('@', at)) {
            with_paths += text.substr(at, next - at) + dir_.path();
            at = next + 1;
        }
        with_paths += text.substr(at);
        dir_.write("mounts", with_paths);
    }

  private:
    test::TempDir dir_;
};

TEST(RemovableDrives, ListsMountedRemovableDisksWithTheirLabels) {
    FakeMachine machine;
    machine.mounts(
        "proc /proc proc rw 0 0\n"
        "@/dev/sda2 / ext4 rw 0 0\n"
        "@/dev/sdb1 /media/tech/DEVICE\\040A vfat rw 0 0\n"
        "@/dev/sdc /media/tech/stick vfat rw 0 0\n"
        "@/dev/sdb1 /media/tech/DEVICE\\040A vfat rw 0 0\n");
    const std::vector<Drive> drives = removable_drives(machine.sources());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].mount_point, "/media/tech/DEVICE A");
    EXPECT_EQ(drives[0].label, "DEVICE A\\1");
    EXPECT_EQ(drives[1].mount_point, "/media/tech/stick");
    EXPECT_EQ(drives[1].label, "");
}

TEST(RemovableDrives, NothingWhenSourcesAreMissingOrFixed) {
    FakeMachine machine;
    EXPECT_TRUE(removable_drives(machine.sources()).empty());
    machine.mounts("@/dev/sda2 / ext4 rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n");
    EXPECT_TRUE(removable_drives(machine.sources()).empty());
}

}  // namespace
}  // namespace korvan::platform
