// Files written onto the device's removable drive through the server, over
// real loopback sockets: a write never destroys the file it replaces, leaves
// no temporary file behind, and its failure reaches the page (the error
// envelope for GET 5, statusready.rdrv for POST 71/73, answered before the
// write). Names with control characters never reach a header or the drive.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/files.h"
#include "device/device_state.h"
#include "web/drive_list.h"
#include "web/in_process_server.h"

namespace korvan::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kOkBody = R"({"result":"ok","description":""})";
const std::string kErrorBody = R"({"result":"error","description":""})";

class DriveWrite : public InProcessServer {
  protected:
    void SetUp() override {
        InProcessServer::SetUp();
        drive_ = drives_.root() + "/media/DEVICE";
        fs::create_directories(drive_);
        drives_.add_device("sdb", "sdb1", true);
        drives_.mount("sdb1", drive_);
        use_drive_sources(drives_.sources());
        set_status_text(device, &StatusRecord::rdrv, "0");
    }
    void TearDown() override {
        InProcessServer::TearDown();
        if (mounted_) {
            umount2(drive_.c_str(), MNT_DETACH);
        }
        fs::permissions(drive_, fs::perms::owner_all, fs::perm_options::add);
        use_drive_sources({});
    }

    std::string host() const { return "localhost:" + std::to_string(port_); }

    // POST 73 of `body` as `file` (already %-encoded as the page sends it).
    std::string post_file(const std::string& file, const std::string& body) {
        return http_exchange(port_, "POST /tuning/device?id=-1&cmd=73&drive=" + drive_ +
                                        "&file=" + file + " HTTP/1.1\r\nHost: " + host() +
                                        "\r\nContent-Type: application/octet-stream\r\n"
                                        "Content-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // The drive write's outcome as the page reads it next.
    std::string drive_outcome() {
        const std::string report = http_get(port_, "/tuning/device?id=-1&statusdevice");
        const std::string marker = R"("rdrv":")";
        const std::size_t at = report.find(marker);
        return at == std::string::npos ? "?" : report.substr(at + marker.size(), 1);
    }

    std::string read(const std::string& path) {
        std::string bytes;
        read_whole_file(path, bytes);
        return bytes;
    }

    // The names in the drive's folder.
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(drive_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Makes the drive refuse every new file: its folder read-only for a plain
    // user; for root, who writes anyway, a read-only file system mounted there
    // holding `name` with `content`. False when neither can be had here.
    bool make_read_only(const std::string& name, const std::string& content) {
        if (geteuid() != 0) {
            write_whole_file(drive_ + "/" + name, content);
            fs::permissions(drive_, fs::perms::owner_read | fs::perms::owner_exec);
            return true;
        }
        if (mount("tmpfs", drive_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return false;
        }
        mounted_ = true;
        write_whole_file(drive_ + "/" + name, content);
        return mount(nullptr, drive_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    FakeDrives drives_;
    std::string drive_;
    bool mounted_ = false;
};

TEST_F(DriveWrite, ALongNameOnTheStickIsReplacedWithNothingLeftBeside) {
    // The longest name a stick takes: a temporary name built from it would not fit.
    const std::string name = std::string(250, 'n') + ".bin";
    write_whole_file(drive_ + "/" + name, "old firmware");
    start();
    EXPECT_NE(post_file(name, "new firmware").find(kOkBody), std::string::npos);
    EXPECT_EQ(drive_outcome(), "2");
    EXPECT_EQ(read(drive_ + "/" + name), "new firmware");
    EXPECT_EQ(names(), std::vector<std::string>{name});
}

TEST_F(DriveWrite, AFailedWriteKeepsTheOldFileAndSaysSo) {
    // The name is taken by a folder: the new file is written, the rename fails.
    fs::create_directories(drive_ + "/sound.wav");
    write_whole_file(drive_ + "/sound.wav/inside", "kept");
    start();
    EXPECT_NE(post_file("sound.wav", "new").find(kOkBody), std::string::npos);
    EXPECT_EQ(drive_outcome(), "4");
    EXPECT_EQ(read(drive_ + "/sound.wav/inside"), "kept");
    EXPECT_EQ(names(), std::vector<std::string>{"sound.wav"});
    EXPECT_TRUE(has_line(take_json_errors(), "error write file " + drive_ + "/sound.wav"));
    // The next write that works says so in turn.
    EXPECT_NE(post_file("other.wav", "new").find(kOkBody), std::string::npos);
    EXPECT_EQ(drive_outcome(), "2");
}

TEST_F(DriveWrite, AReadOnlyDriveKeepsItsFilesAndEveryWriterSaysSo) {
    if (!make_read_only("CONFIG.INI", "old configuration")) {
        GTEST_SKIP() << "root without the right to mount: no read-only drive to be had";
    }
    start();
    EXPECT_NE(post_file("CONFIG.INI", "new").find(kOkBody), std::string::npos);
    EXPECT_EQ(drive_outcome(), "4");
    // The configuration written by GET 5 answers the error itself.
    EXPECT_NE(http_get(port_, "/tuning/device?id=-1&cmd=5&drive=" + drive_).find(kErrorBody),
              std::string::npos);
    EXPECT_EQ(read(drive_ + "/CONFIG.INI"), "old configuration");
    EXPECT_EQ(names(), std::vector<std::string>{"CONFIG.INI"});
    EXPECT_TRUE(has_line(take_json_errors(), "error write file " + drive_ + "/CONFIG.INI"));
}

TEST_F(DriveWrite, AFullDriveKeepsTheOldFileAndSaysSo) {
    // A stick of 64 KiB holding the old file: the new one does not fit.
    if (geteuid() != 0 || mount("tmpfs", drive_.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "a full drive needs the right to mount a small one";
    }
    mounted_ = true;
    write_whole_file(drive_ + "/T_FIRM.bin", "old firmware");
    start();
    const std::string firmware(256 * 1024, 'f');
    EXPECT_NE(http_exchange(port_, "POST /tuning/device?id=-1&cmd=71&drive=" + drive_ +
                                       " HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: " +
                                       std::to_string(firmware.size()) + "\r\n\r\n" + firmware)
                  .find(kOkBody),
              std::string::npos);
    EXPECT_EQ(drive_outcome(), "4");
    EXPECT_EQ(read(drive_ + "/T_FIRM.bin"), "old firmware");
    EXPECT_EQ(names(), std::vector<std::string>{"T_FIRM.bin"});
}

TEST_F(DriveWrite, AnUploadCutShortIsNeverLeftStandingAsWritten) {
    limits_.body_pause_ms = 300;
    write_whole_file(drive_ + "/fw.bin", "old");
    start();
    EXPECT_NE(post_file("fw.bin", "first").find(kOkBody), std::string::npos);
    EXPECT_EQ(drive_outcome(), "2");
    // The next one announces more than it sends: answered, never written.
    const std::string cut =
        http_exchange(port_, "POST /tuning/device?id=-1&cmd=73&drive=" + drive_ +
                                 "&file=fw.bin HTTP/1.1\r\nHost: " + host() +
                                 "\r\nContent-Length: 100\r\n\r\nonly this");
    EXPECT_NE(cut.find(kOkBody), std::string::npos);
    EXPECT_EQ(drive_outcome(), "4");
    EXPECT_EQ(read(drive_ + "/fw.bin"), "first");
}

TEST_F(DriveWrite, NamesWithControlCharactersAreRefused) {
    start();
    const std::string refused =
        R"({"result":"error","description":"Имя файла содержит управляющие символы"})";
    // Raw in the request line, where a lone CR or LF survives the line split.
    const std::vector<std::string> names_refused = {"a\rSet-Cookie: x=1", "a\nb",
                                                    std::string("a\x01", 2), "a\x7F"};
    for (const std::string& name : names_refused) {
        for (const char* command : {"84", "92"}) {
            const std::string answer = http_exchange(
                port_, "GET /tuning/device?id=-1&cmd=" + std::string(command) + "&name=" + name +
                           " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
            EXPECT_NE(answer.find(refused), std::string::npos) << command;
            EXPECT_EQ(answer.find("Content-disposition"), std::string::npos) << command;
        }
    }
    EXPECT_TRUE(has_line(take_json_errors(), "Refused download name with control characters"));
    // %-encoded, as the page sends a drive file name.
    for (const char* file : {"a%0D%0Ab.bin", "a%0Ab.bin", "a%00b.bin", "a%09.bin"}) {
        EXPECT_NE(post_file(file, "x").find(kOkBody), std::string::npos) << file;
        EXPECT_EQ(drive_outcome(), "4") << file;
    }
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(has_line(take_json_errors(),
                         "Refused file write: control characters in the drive or file name"));
    // A plain name is still a download.
    EXPECT_NE(http_get(port_, "/tuning/device?id=-1&cmd=92&name=events.txt")
                  .find("Content-disposition: attachment; filename=events.txt\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace korvan::test
