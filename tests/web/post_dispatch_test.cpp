// Uploads processed after their connection closed: configuration files (plain
// and encrypted), device files to the link or onto a removable drive.
#include "web/post_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/cry_upload.h"
#include "core/files.h"
#include "support/test_support.h"
#include "web/api_fixture.h"
#include "web/drive_list.h"

namespace korvan::test {
namespace {

// content_length is set to the body size, so dispatch_post sees the whole body present, as after a
// finished upload.
web_request upload(const std::string& url, const std::string& body) {
    web_request request;
    request.url = url;
    request.body = body;
    request.content_length = static_cast<std::int32_t>(body.size());
    return request;
}

// A cry file: first line, CR LF, 22 header bytes, then `cipher_bytes` bytes.
std::string cry_file(std::size_t cipher_bytes) {
    // With 12 bytes of first line and 22 header bytes, cry_file(16) is 50 bytes long, of which
    // only the last 16 are cipher bytes.
    return "KORVAN CRY\r\n" + std::string(22, 'h') + std::string(cipher_bytes, 'c');
}

// Only the cipher bytes after the header are kept in cry_upload. The status then waits for the
// password, which the login query supplies.
TEST_F(ApiTest, EncryptedUploadWaitsForItsPassword) {
    dispatch_post(upload("/tuning/device?id=-1&cmd=4&name=a.cry", cry_file(16)));
    EXPECT_EQ(device.sd.status, status_encrypted_config);
    EXPECT_EQ(cry_upload, std::vector<std::uint8_t>(16, 'c'));
}

// A 15-byte cipher part is refused with one error line. The older cry_upload contents stay
// untouched, and the status does not switch to waiting for a password.
TEST_F(ApiTest, EncryptedUploadOfAWrongLengthIsRefused) {
    cry_upload = {1, 2, 3};
    dispatch_post(upload("/tuning/device?id=-1&cmd=4&name=a.cry", cry_file(15)));
    EXPECT_EQ(json_errors(), std::vector<std::string>{"Wrong format CRY-file"});
    EXPECT_EQ(cry_upload, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_NE(device.sd.status, status_encrypted_config);
}

// The pairs C3 80, C3 BF and C2 A8 each fold back to one byte, so the stored value is the three
// bytes C0, FF and A8, including A8, which lies below C0.
TEST_F(ApiTest, PlainConfigurationUploadRecoversTheFileBytes) {
    // The browser sends bytes C0..FF as the characters U+00C0..U+00FF in UTF-8.
    dispatch_post(
        upload("/tuning/device?id=-1&cmd=4", "header\r\nname-\xC3\x80\xC3\xBF\xC2\xA8\r\n"));
    // data_lock is held while device.config is read.
    std::lock_guard hold(data_lock);
    EXPECT_EQ(find_entry(device.config, normalize_key("name")).value, "\xC0\xFF\xA8");
    EXPECT_EQ(device.sd.status, status_no_port);
}

TEST_F(ApiTest, PostWithoutACommandIsReported) {
    dispatch_post(upload("/tuning/device?id=-1&somethingelse", "x"));
    EXPECT_EQ(json_errors(),
              std::vector<std::string>{"POST UNKNOWN QUERY: /tuning/device?id=-1&somethingelse"});
}

// Without a drive= parameter the body goes to block_queue. A second upload with an empty body adds
// no blocks, not even an end marker, so the count stays 4.
TEST_F(ApiTest, DeviceFileWithoutADriveGoesToTheLink) {
    device_answers();
    dispatch_post(upload("/tuning/device?id=-1&cmd=71", std::string(600, '\x01')));
    // 600 bytes: three data blocks and the end marker.
    EXPECT_EQ(block_queue.size(), 4u);
    dispatch_post(upload("/tuning/device?id=-1&cmd=71", ""));
    EXPECT_EQ(block_queue.size(), 4u);
}

// A removable drive mounted at a temp folder, described by a fake drive tree.
class DriveTest : public ApiTest {
  protected:
    // A removable sdb with partition sdb1 is mounted at the temp folder, and the drive listing
    // reads these fake sources. TearDown restores an empty source list so that later tests see no
    // drives.
    void SetUp() override {
        ApiTest::SetUp();
        drive_ = drives_.root() + "/media/DEVICE";
        std::filesystem::create_directories(drive_);
        drives_.add_device("sdb", "sdb1", true);
        drives_.mount("sdb1", drive_);
        use_drive_sources(drives_.sources());
    }
    void TearDown() override {
        use_drive_sources({});
        ApiTest::TearDown();
    }

    std::string read(const std::string& path) {
        std::string bytes;
        read_whole_file(path, bytes);
        return bytes;
    }

    FakeDrives drives_;
    std::string drive_;
};

TEST_F(DriveTest, DriveListNamesTheDrive) {
    EXPECT_EQ(get("/tuning/device?id=-1&getdisk"),
              R"({"result":{"disks":[ {"name":")" + drive_ + R"(","label":""}]}})");
}

// cmd 5 writes clock.txt and CONFIG.INI. Once lock.txt holds "1", the same request is refused with
// the armed-state message.
TEST_F(DriveTest, ConfigurationIsWrittenToTheDriveUnlessItIsArmed) {
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=5&drive=" + drive_), kOk);
    EXPECT_TRUE(file_exists(drive_ + "/clock.txt"));
    EXPECT_TRUE(file_exists(drive_ + "/CONFIG.INI"));

    write_whole_file(drive_ + "/lock.txt", "1");
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=5&drive=" + drive_),
              "{\"result\":\"error\",\"description\":\"Запись в прибор невозможна, т.к. он "
              "находится во взятом состоянии\"}");
}

// The parent folder of the mount point is not the mounted drive itself, so cmd 5 is refused and no
// CONFIG.INI appears there.
TEST_F(DriveTest, ConfigurationIsNeverWrittenOutsideARemovableDrive) {
    const std::string elsewhere = drives_.root() + "/media";
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=5&drive=" + elsewhere), kError);
    EXPECT_FALSE(file_exists(elsewhere + "/CONFIG.INI"));
}

// cmd 71 writes a fixed T_FIRM.bin, and cmd 73 writes the name given in file=. A missing file=, a
// file= that climbs out of the drive, and a drive= outside the mount each add one error. With a
// drive given, nothing reaches block_queue.
TEST_F(DriveTest, DeviceFilesAreWrittenByPlainNameOntoTheDrive) {
    dispatch_post(upload("/tuning/device?id=-1&cmd=71&drive=" + drive_, "firmware"));
    EXPECT_EQ(read(drive_ + "/T_FIRM.bin"), "firmware");
    dispatch_post(upload("/tuning/device?id=-1&cmd=73&drive=" + drive_ + "&file=sound.wav", "s"));
    EXPECT_EQ(read(drive_ + "/sound.wav"), "s");
    EXPECT_TRUE(json_errors().empty());

    dispatch_post(upload("/tuning/device?id=-1&cmd=73&drive=" + drive_, "s"));
    EXPECT_EQ(json_errors(), std::vector<std::string>{"no &file="});

    dispatch_post(upload("/tuning/device?id=-1&cmd=73&drive=" + drive_ + "&file=../escape", "x"));
    dispatch_post(upload("/tuning/device?id=-1&cmd=71&drive=" + drives_.root() + "&file=f", "x"));
    EXPECT_EQ(json_errors().size(), 2u);
    EXPECT_FALSE(file_exists(drives_.root() + "/media/escape"));
    EXPECT_FALSE(file_exists(drives_.root() + "/f"));
    EXPECT_TRUE(block_queue.empty());
}

TEST_F(DriveTest, LinksOnTheDriveAreReplacedNeverWrittenThrough) {
    // Files on the drive pointing at files of the user: every drive write
    // replaces the link with a file of its own and leaves the target alone.
    const std::string target = drives_.root() + "/user-file";
    write_whole_file(target, "precious");
    for (const char* name : {"CONFIG.INI", "clock.txt", "T_FIRM.bin", "sound.wav"}) {
        std::filesystem::create_symlink(target, drive_ + "/" + name);
    }
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=5&drive=" + drive_), kOk);
    dispatch_post(upload("/tuning/device?id=-1&cmd=71&drive=" + drive_, "firmware"));
    dispatch_post(upload("/tuning/device?id=-1&cmd=73&drive=" + drive_ + "&file=sound.wav", "s"));
    EXPECT_EQ(read(target), "precious");
    for (const char* name : {"CONFIG.INI", "clock.txt", "T_FIRM.bin", "sound.wav"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(drive_ + "/" + name)) << name;
    }
    EXPECT_EQ(read(drive_ + "/T_FIRM.bin"), "firmware");
    EXPECT_EQ(read(drive_ + "/sound.wav"), "s");
    EXPECT_NE(read(drive_ + "/CONFIG.INI"), "");
    // Nothing but the files written: no temporary one left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive_),
                            std::filesystem::directory_iterator()),
              4);
    EXPECT_TRUE(json_errors().empty());
}

}  // namespace
}  // namespace korvan::test
