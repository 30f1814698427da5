// Commands that need an answering device are refused while none answers, and
// taken again as soon as it is heard; drive paths arrive %-encoded.
#include "web/device_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "link/packet_queue.h"
#include "support/test_support.h"
#include "web/api_fixture.h"
#include "web/drive_list.h"
#include "web/drive_path.h"
#include "web/post_dispatch.h"

namespace korvan::test {
namespace {

const std::string kSilent = R"({"result":"error","description":"Прибор не отвечает"})";

// One query per kind of device command: reads, writes, login, commands.
const char* const kDeviceQueries[] = {"32", "31",         "12&pass=123456", "23&pass=123456",
                                      "21", "41&speed=2", "61&zona=1",      "81",
                                      "82", "91",         "100&text=AB",    "13"};

TEST_F(ApiTest, DeviceCommandsAreRefusedWithoutAPortOrASilentDevice) {
    for (const char* query : kDeviceQueries) {
        EXPECT_EQ(get(std::string("/tuning/device?id=-1&cmd=") + query), kPortError) << query;
    }
    ASSERT_EQ(get("/tuning/device?id=-1&cmd=11&com=/dev/pts/77"), kOk);
    take_queued_frames(command_queue);
    // Opened, but nothing heard yet (or the silence watch restarted the device).
    ASSERT_EQ(device.sd.status, status_no_connection);
    for (const char* query : kDeviceQueries) {
        EXPECT_EQ(get(std::string("/tuning/device?id=-1&cmd=") + query), kSilent) << query;
    }
    EXPECT_TRUE(take_queued_frames(command_queue).empty()) << "nothing queued for nobody";
    EXPECT_EQ(device.sd.rcfg, "0");
    EXPECT_EQ(device.sd.status, status_no_connection);

    // The first telemetry: the device answers again.
    device.sd.status = status_not_logged_in;
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=41&speed=2"), kOk);
}

TEST_F(ApiTest, CommandsThatNeedNoDeviceAreNeverRefused) {
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=72"), kOk);
    EXPECT_NE(get("/tuning/device?id=-1&cmd=92&name=events.txt"), kPortError);
    // Templates are looked up in the working folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(KORVAN_SOURCE_DIR);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=1&devtype=N2016"), kOk);
    std::filesystem::current_path(previous);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=11"), kOk);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=7"), kError) << "unknown stays unknown";
}

TEST_F(ApiTest, FirmwareGoesToADeviceThatHasFallenSilent) {
    ASSERT_EQ(get("/tuning/device?id=-1&cmd=11&com=/dev/pts/77"), kOk);
    ASSERT_EQ(device.sd.status, status_no_connection);
    web_request request;
    request.url = "/tuning/device?id=-1&cmd=71";
    request.body = std::string(300, '\x01');
    request.content_length = 300;
    dispatch_post(request);
    EXPECT_EQ(block_queue.size(), 3u);
    EXPECT_EQ(device.sd.rupd, "1");
}

TEST(DrivePath, PercentEncodedBytesAreDecodedAndTheRestKept) {
    EXPECT_EQ(percent_decoded("/media/MY%20DISK"), "/media/MY DISK");
    EXPECT_EQ(percent_decoded("/media/%D0%94%d0%b8%D1%81%D0%BA"), "/media/Диск");
    EXPECT_EQ(percent_decoded("100%25+a"), "100%+a");
    EXPECT_EQ(percent_decoded("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decoded("%"), "%");
}

class EncodedDrive : public ApiTest {
  protected:
    void SetUp() override {
        ApiTest::SetUp();
        drive_ = drives_.root() + "/media/user/Флешка 2";
        std::filesystem::create_directories(drive_);
        drives_.add_device("sdc", "sdc1", true);
        // The mount table writes a blank as \040.
        std::string field = drive_;
        field.replace(field.find(' '), 1, "\\040");
        drives_.mount("sdc1", field);
        use_drive_sources(drives_.sources());
    }
    void TearDown() override {
        use_drive_sources({});
        ApiTest::TearDown();
    }

    // As the browser sends it: every byte outside plain ASCII letters %-encoded.
    static std::string encoded(const std::string& text) {
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || c == '/' || c == '.' || c == '_' || c == '-') {
                out.push_back(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", byte);
                out += hex;
            }
        }
        return out;
    }

    FakeDrives drives_;
    std::string drive_;
};

TEST_F(EncodedDrive, ConfigurationAndFilesReachADriveWithABlankAndCyrillicInItsName) {
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=5&drive=" + encoded(drive_)), kOk);
    EXPECT_TRUE(file_exists(drive_ + "/CONFIG.INI"));

    web_request request;
    request.url =
        "/tuning/device?id=-1&cmd=73&drive=" + encoded(drive_) + "&file=" + encoded("звук 1.wav");
    request.body = "s";
    request.content_length = 1;
    dispatch_post(request);
    EXPECT_TRUE(file_exists(drive_ + "/звук 1.wav"));

    // A name that decodes to a path is still refused.
    request.url = "/tuning/device?id=-1&cmd=73&drive=" + encoded(drive_) + "&file=..%2Fx";
    dispatch_post(request);
    EXPECT_FALSE(file_exists(drive_ + "/../x"));
}

}  // namespace
}  // namespace korvan::test
