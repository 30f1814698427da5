// Files written straight onto the device's own removable drive (configuration
// and firmware), and the refusals for anything that is not that drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/files.h"
#include "e2e/device_flow.h"

namespace korvan::test::e2e {
namespace {

namespace fs = std::filesystem;

// read_whole_file's result is ignored, so a missing file and an empty one both come back as "",
// which is why clock.txt's existence is checked separately.
std::string read(const std::string& path) {
    std::string bytes;
    read_whole_file(path, bytes);
    return bytes;
}

// A machine with one removable drive (partition sdb1, labelled KORVAN_1, where
// the device's drive is mounted) and one fixed disk, described to korvan
// through KORVAN_DRIVES_ROOT.
class DriveFlow : public DeviceFlow {
  protected:
    // Builds the fake machine under the drives root. sdb1 is flagged true, labelled KORVAN_1 and
    // mounted at drive_. sda1 is flagged false and mounted at fixed_ as ext4. The media folder
    // above drive_ exists but is no mount of its own, which the refusal test relies on.
    void SetUp() override {
        drive_ = drives_.root() + "/media/KORVAN_1";
        fixed_ = drives_.root() + "/data";
        fs::create_directories(drive_);
        fs::create_directories(fixed_);
        drives_.add_device("sdb", "sdb1", true);
        drives_.add_device("sda", "sda1", false);
        drives_.mount("sda1", fixed_, "ext4");
        drives_.mount("sdb1", drive_);
        drives_.add_label("sdb1", "KORVAN_1");
    }
    // Handed to the korvan process so it reads this fake layout instead of the machine's own.
    std::map<std::string, std::string> drives_env() const {
        return {{"KORVAN_DRIVES_ROOT", drives_.root()}};
    }
    // An upload is processed after its answer; the next answer means it is done.
    void post_and_settle(const std::string& target, const std::string& body) {
        // The post answers kOk even when the write is then refused, so callers judge the outcome
        // by the files on disk and by the journal.
        EXPECT_EQ(korvan_->post(target, body).body, kOk);
        EXPECT_NE(api("version=1").find("5.2.38"), std::string::npos);
    }

    FakeDrives drives_;
    std::string drive_;
    std::string fixed_;
};

TEST_F(DriveFlow, ConfigurationAndFirmwareGoOntoTheDeviceDrive) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}, drives_env()));
    choose_port();
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);

    // Only the removable partition is listed, under its mount path and label; the fixed disk at
    // fixed_ does not appear.
    EXPECT_EQ(api("getdisk"),
              R"({"result":{"disks":[ {"name":")" + drive_ + R"(","label":"KORVAN_1"}]}})");

    EXPECT_EQ(api("cmd=5&drive=" + drive_), kOk);
    // The configuration file text as the page would download it; the copy cmd=5 wrote to the drive
    // must equal it byte for byte.
    const std::string file = korvan_->post("/tuning/device?id=-1&cmd=2", "").body;
    EXPECT_NE(file.find("\r\ntd-N2016\r\n"), std::string::npos);
    EXPECT_EQ(read(drive_ + "/CONFIG.INI"), file) << "the same text as the saved file";
    // cmd=5 also creates clock.txt, and it is left empty.
    EXPECT_TRUE(file_exists(drive_ + "/clock.txt"));
    EXPECT_EQ(read(drive_ + "/clock.txt"), "");

    std::string image(5000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        // i * 11 % 256 runs through all 256 byte values in each 256-byte stretch because 11 and
        // 256 share no factor, so zero and bytes above 0x7F are included; for i = 24, 264 % 256 =
        // 8.
        image[i] = static_cast<char>(i * 11 % 256);
    }
    // cmd=71 stores the firmware under the fixed name T_FIRM.bin, while cmd=73 stores the body
    // under the name given in &file=.
    post_and_settle("/tuning/device?id=-1&cmd=71&drive=" + drive_, image);
    EXPECT_EQ(read(drive_ + "/T_FIRM.bin"), image);
    post_and_settle("/tuning/device?id=-1&cmd=73&drive=" + drive_ + "&file=voice.wav", "RIFF");
    EXPECT_EQ(read(drive_ + "/voice.wav"), "RIFF");
    // Written to the drive, not sent over the link.
    EXPECT_EQ(json_text(status(), "rupd"), "0");
}

TEST_F(DriveFlow, WritesOffTheDeviceDriveAreRefused) {
    ASSERT_NO_FATAL_FAILURE(start_korvan({}, drives_env()));
    EXPECT_EQ(api("cmd=1&devtype=N2016"), kOk);

    // The folder holding the drive's mount point: a real directory, but not a drive.
    const std::string elsewhere = drives_.root() + "/media";
    EXPECT_EQ(api("cmd=5&drive=" + fixed_), kError) << "a fixed disk";
    EXPECT_EQ(api("cmd=5&drive=" + elsewhere), kError) << "a folder that is no drive";
    EXPECT_FALSE(file_exists(fixed_ + "/CONFIG.INI"));
    EXPECT_FALSE(file_exists(elsewhere + "/CONFIG.INI"));

    // A lock.txt holding 1 on the drive makes cmd=5 answer with the armed-state message instead of
    // writing.
    write_whole_file(drive_ + "/lock.txt", "1");
    EXPECT_EQ(api("cmd=5&drive=" + drive_),
              R"({"result":"error","description":"Запись в прибор невозможна, т.к. он )"
              R"(находится во взятом состоянии"})");
    EXPECT_FALSE(file_exists(drive_ + "/CONFIG.INI")) << "nothing written to an armed device";
    EXPECT_FALSE(file_exists(drive_ + "/clock.txt"));

    fs::create_directories(drive_ + "/sub");
    // Four refused writes: a name climbing out of the drive, a name inside a subfolder, firmware
    // aimed at the fixed disk, and cmd=73 with no &file= at all. Each shows only in the file
    // checks below and in the journal counts.
    post_and_settle("/tuning/device?id=-1&cmd=73&drive=" + drive_ + "&file=../escape.bin", "x");
    post_and_settle("/tuning/device?id=-1&cmd=73&drive=" + drive_ + "&file=sub/inner.bin", "x");
    post_and_settle("/tuning/device?id=-1&cmd=71&drive=" + fixed_, "x");
    post_and_settle("/tuning/device?id=-1&cmd=73&drive=" + drive_, "x");
    EXPECT_FALSE(file_exists(elsewhere + "/escape.bin"));
    EXPECT_FALSE(file_exists(drive_ + "/sub/inner.bin"));
    EXPECT_FALSE(file_exists(fixed_ + "/T_FIRM.bin"));
    // sub stays empty, so the nested name was not written under any form.
    EXPECT_EQ(fs::directory_iterator(drive_ + "/sub"), fs::directory_iterator());

    // The journal is read only after korvan has ended.
    ASSERT_EQ(korvan_->exit(), 0);
    const std::string journal = korvan_->stderr_text();
    // Two cmd=5 refusals (fixed disk, plain folder), three refused uploads and one missing name;
    // the lock refusal does not add to the first count.
    EXPECT_EQ(count_of(journal, "cmd 5: not a removable drive"), 2u) << journal;
    EXPECT_EQ(count_of(journal, "Refused file write outside a removable drive"), 3u) << journal;
    EXPECT_EQ(count_of(journal, "no &file="), 1u) << journal;
}

}  // namespace
}  // namespace korvan::test::e2e
