/*
 * Checks that removable_drives, given the fake machine's sources, lists only mounted removable
 * disks, once each, with their mount points and labels unescaped.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace korvan::platform {
namespace {

// sda a fixed disk, sdb a removable one with a labelled partition, sdc a
// removable disk without partitions.
class FakeMachine : public test::FakeDrives {
  public:
    FakeMachine() {
        add_device("sda", "sda2", false);
        add_device("sdb", "sdb1", true);
        add_device("sdc", "sdc", true);
        // The label is stored escaped; the first test expects it back as DEVICE A\1.
        add_label("sdb1", "DEVICE\\x20A\\x5c1");
    }
};

TEST(RemovableDrives, ListsMountedRemovableDisksWithTheirLabels) {
    FakeMachine machine;
    // A mounts line whose source is not a device is expected to be passed over.
    machine.add_mounts_line("proc /proc proc rw 0 0");
    machine.mount("sda2", "/", "ext4");
    machine.mount("sdb1", "/media/tech/DEVICE\\040A");
    machine.mount("sdc", "/media/tech/stick");
    // Mounting sdb1 a second time must not list it twice: two drives are expected, in the order
    // they were first mounted.
    machine.mount("sdb1", "/media/tech/DEVICE\\040A");
    const std::vector<Drive> drives = removable_drives(machine.sources());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].mount_point, "/media/tech/DEVICE A");
    EXPECT_EQ(drives[0].label, "DEVICE A\\1");
    EXPECT_EQ(drives[1].mount_point, "/media/tech/stick");
    EXPECT_EQ(drives[1].label, "");
}

TEST(RemovableDrives, NothingWhenSourcesAreMissingOrFixed) {
    FakeMachine machine;
    // With no mounts at all the list is empty.
    EXPECT_TRUE(removable_drives(machine.sources()).empty());
    machine.mount("sda2", "/", "ext4");
    machine.add_mounts_line("tmpfs /tmp tmpfs rw 0 0");
    EXPECT_TRUE(removable_drives(machine.sources()).empty());
}

}  // namespace
}  // namespace korvan::platform
