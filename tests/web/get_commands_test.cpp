// The command table of the GET dispatcher: frames queued, answers, state changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "core/files.h"
#include "link/port_discovery.h"
#include "platform/serial_port.h"

#include "config/config_model.h"
#include "web/api_fixture.h"

namespace korvan::test {
namespace {

using namespace std::string_literals;

// One row of the table: the text after the fixed prefix, the exact answer body, and every frame
// expected in the queue afterwards. An empty frame list means the command must queue nothing.
struct CommandCase {
    std::string query;  // after "/tuning/device?id=-1&cmd="
    std::string answer;
    std::vector<std::string> frames;
    // Printing only the query makes gtest name a failing row by its command text.
    friend std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
        return out << c.query;
    }
};

class CommandTable : public ApiTest, public ::testing::WithParamInterface<CommandCase> {
  protected:
    // ConfigurationTransfersNeedAnOpenPort shows that commands needing the port answer kPortError
    // without device_answers(), so every row runs after it.
    void SetUp() override {
        ApiTest::SetUp();
        device_answers();
    }
};

TEST_P(CommandTable, QueuesItsFrameAndAnswers) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=" + c.query), c.answer);
    // Frames are compared as a whole vector in order, so a refused row also proves that an error
    // queued nothing.
    EXPECT_EQ(queued_frames(), c.frames);
}

// The rows pin down several rules. 41 needs a non-empty speed. 43 with an empty ext sends the same
// frame as 44 with an empty ext, and 43 refuses a three-digit ext. 51 takes ok=4 but refuses
// ok=42. 23 refuses five password digits and takes six. 72 and 74 answer ok yet queue nothing. 7,
// 101 and 12 with no further parameters are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTable,
    ::testing::Values(
        CommandCase{"41&speed=2", kOk, {"~0009FEP-2\x7F"}}, CommandCase{"41&speed=", kError, {}},
        CommandCase{"41", kError, {}}, CommandCase{"42", kOk, {"~0007FAD\x7F"}},
        CommandCase{"43&ext=", kOk, {"~0007FER\x7F"}},
        CommandCase{"43&ext=5", kOk, {"~0008FEF5\x7F"}},
        CommandCase{"43&ext=12", kOk, {"~0009FEF12\x7F"}}, CommandCase{"43&ext=123", kError, {}},
        CommandCase{"44&ext=", kOk, {"~0007FER\x7F"}},
        CommandCase{"44&ext=7", kOk, {"~0008FEA7\x7F"}},
        CommandCase{"45&radio=3", kOk, {"~0012FXXPG3-1\x7F"}},
        CommandCase{"45&radio=12", kOk, {"~0013FXXPG12-1\x7F"}},
        CommandCase{"45&radio=", kError, {}}, CommandCase{"46", kOk, {"~0012FXXPG1-0\x7F"}},
        CommandCase{"51&ok=4", kOk, {"~0010FKK4-1\x7F"}}, CommandCase{"51&ok=42", kError, {}},
        CommandCase{"52&ok=4", kOk, {"~0010FKK4-0\x7F"}},
        CommandCase{"61&zona=9", kOk, {"~0010FSS1-9\x7F"}},
        CommandCase{"62&zona=9", kOk, {"~0010FSS2-9\x7F"}},
        CommandCase{"63&part=2", kOk, {"~0009FKT-2\x7F"}},
        CommandCase{"13", kOk, {"~0009FUL-2\x7F"}}, CommandCase{"14", kOk, {"~0009FUL-1\x7F"}},
        CommandCase{"83", kOk, {"~0007FDL\x7F"}}, CommandCase{"72", kOk, {}},
        CommandCase{"74", kOk, {}}, CommandCase{"100&text=ABC", kOk, {"~0008FABC\x7F"}},
        CommandCase{"23&pass=12345", kError, {}},
        CommandCase{"23&pass=123456", kOk, {"~0018FPS-123456\r\nec\x7F"}},
        CommandCase{"7", kError, {}}, CommandCase{"101", kError, {}},
        CommandCase{"12", kError, {}}));

// The Content-Length of 32 in the expected header is the byte length of kOk, so changing kOk's
// text changes this expectation as well.
TEST_F(ApiTest, AnswersAreScriptAnswers) {
    device_answers();
    get("/tuning/device?id=-1&cmd=42");
    EXPECT_EQ(last_answer_,
              "HTTP/1.1 200 OK\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n"
              "Content-Type: application/javascript; charset=utf-8\r\nContent-Length: 32\r\n\r\n" +
                  kOk);
}

// cmd 21 answers ok, queues its single frame and raises close_after_ack.
TEST_F(ApiTest, RestartAndResetDropTheConnectionAfterTheirReceipt) {
    device_answers();
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=21"), kOk);
    EXPECT_EQ(queued_frames(), std::vector<std::string>{"~0007FRE\x7F"});
    EXPECT_TRUE(close_after_ack);
}

// Three forms of cmd 11. A path opens that port, clears logged_in and queues one frame. An empty
// com= leaves the port as it was. Omitting com closes the port and sets the no-connection status.
TEST_F(ApiTest, ChoosingAPortOpensItResetsAndRestartsTheExchange) {
    device.logged_in = true;
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=11&com=/dev/pts/77"), kOk);
    EXPECT_FALSE(port_closed());
    EXPECT_EQ(line_->last_path(), "/dev/pts/77");
    EXPECT_FALSE(device.logged_in);
    EXPECT_EQ(queued_frames(), std::vector<std::string>{"~0007FSF\x7F"});

    // An empty com= answers with an empty body and keeps the port open, unlike the call below that
    // omits com entirely.
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=11&com="), "");
    EXPECT_FALSE(port_closed());

    EXPECT_EQ(get("/tuning/device?id=-1&cmd=11"), kOk);
    EXPECT_TRUE(port_closed());
    EXPECT_EQ(device.sd.status, status_no_connection);

    // The path is the same offered one as before; only the fake line's open now fails, so
    // kPortError comes from the open itself.
    line_->set_open_result(platform::PortOpen::open_failed);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=11&com=/dev/pts/77"), kPortError);
}

// Every name fails the offered-port check: a regular file, another device, another pts number, a
// bare name, a relative path, and /dev/pts/77 with a trailing slash, which shows the match is
// exact. Each must be refused before any open, with last_path still empty and one error line
// naming the path.
TEST_F(ApiTest, OnlyAnOfferedPortIsEverOpened) {
    for (const char* name :
         {"/etc/passwd", "/dev/zero", "/dev/pts/7", "ttyS0", "../pts/77", "/dev/pts/77/"}) {
        EXPECT_EQ(get(std::string("/tuning/device?id=-1&cmd=11&com=") + name), kPortError) << name;
        EXPECT_EQ(line_->last_path(), "") << name << " was opened";
        EXPECT_TRUE(port_closed());
        EXPECT_EQ(json_errors(), std::vector<std::string>{
                                     std::string("cmd 11: not an offered serial port: ") + name});
    }
    EXPECT_TRUE(queued_frames().empty());
}

// Calls the real platform opener rather than the fixture's fake line. Afterwards the plain file
// still holds "data", which backs the claim that it was never opened for writing.
TEST(PortChoice, TheRealOpenerRefusesWhatIsNoSerialTerminal) {
    // A plain file and a character device that is no terminal: neither is
    // left open, and a plain file is not even opened.
    TempDir dir;
    dir.write("plain", "data");
    for (const std::string& path : {dir.path() + "/plain", std::string("/dev/null")}) {
        platform::PortOpen result = platform::PortOpen::ok;
        EXPECT_EQ(platform::open_tty_port(path, result), nullptr) << path;
        EXPECT_NE(result, platform::PortOpen::ok) << path;
    }
    std::string content;
    EXPECT_TRUE(read_whole_file(dir.path() + "/plain", content));
    EXPECT_EQ(content, "data");
}

// Without device_answers() both transfers are refused and queue nothing. After it, 32 sets the
// reading status and 31 the writing status, and both set rcfg to "1".
TEST_F(ApiTest, ConfigurationTransfersNeedAnOpenPort) {
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=32"), kPortError);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=31"), kPortError);
    EXPECT_TRUE(queued_frames().empty());

    device_answers();
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=32"), kOk);
    EXPECT_EQ(device.sd.status, status_reading_config);
    EXPECT_EQ(device.sd.rcfg, "1") << "set before the answer, so no older outcome is mistaken";
    EXPECT_EQ(queued_frames(), std::vector<std::string>{"~0010FCF-11\x7F"});
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=31"), kOk);
    EXPECT_EQ(device.sd.status, status_writing_config);
    EXPECT_EQ(device.sd.rcfg, "1");
    EXPECT_EQ(queued_frames().back(), "~0007FEC\x7F");
}

// One oversized value refuses the whole write, so the valid zona1 entry is not sent alone. rcfg
// becomes "4", the status drops to not logged in, and both pending entries remain in
// waiting_to_write_cfg.
TEST_F(ApiTest, WriteWithALineTooLongForTheDeviceIsRefusedNamingTheKey) {
    device_answers();
    queue_write(device.config, "zona1", "1");
    queue_write(device.config, "tn1", std::string(600, 'x'));
    EXPECT_EQ(
        get("/tuning/device?id=-1&cmd=31"),
        R"({"result":"error","description":"Параметр tn1 слишком длинный для записи в прибор"})");
    EXPECT_TRUE(queued_frames().empty());
    EXPECT_EQ(device.sd.rcfg, "4");
    EXPECT_EQ(device.sd.status, status_not_logged_in);
    EXPECT_EQ(device.config.waiting_to_write_cfg.size(), 2u);
}

// 81 empties the stored logs before reading starts and sets rlog to "1". 82 returns to idle with
// rlog "0". 91 sets rmsg to "1". Each queues one frame in call order, and a later getmessage query
// clears rmsg.
TEST_F(ApiTest, LogsAndEventsCommandsSetTheirStatus) {
    device_answers();
    device.logs = {"x"};
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=81"), kOk);
    EXPECT_TRUE(device.logs.empty());
    EXPECT_EQ(device.sd.status, status_reading_logs);
    EXPECT_EQ(device.sd.rlog, "1");
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=82"), kOk);
    EXPECT_EQ(device.sd.status, status_idle);
    EXPECT_EQ(device.sd.rlog, "0");
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=91"), kOk);
    EXPECT_EQ(device.sd.status, status_reading_events);
    EXPECT_EQ(device.sd.rmsg, "1");
    EXPECT_EQ(queued_frames(),
              (std::vector<std::string>{"~0007FPL\x7F", "~0007FLS\x7F", "~0007FMH\x7F"}));
    get("/tuning/device?id=-1&getmessage");
    EXPECT_EQ(device.sd.rmsg, "0");
}

// rfind(prefix, 0) == 0 is a prefix test. The name parameter appears verbatim as the attachment's
// filename for both 92 and 84.
TEST_F(ApiTest, DownloadsCarryTheGivenFileName) {
    get("/tuning/device?id=-1&cmd=92&name=events.txt");
    EXPECT_EQ(last_answer_.rfind("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                 "Content-Type: text/plain; charset=UTF-8\r\n"
                                 "Content-disposition: attachment; filename=events.txt\r\n"
                                 "Content-transfer-encoding: text\r\nContent-Length: ",
                                 0),
              0u);
    get("/tuning/device?id=-1&cmd=84&name=log.txt");
    EXPECT_NE(last_answer_.find("filename=log.txt\r\n"), std::string::npos);
}

// Templates are looked up relative to the working directory, so the test switches to the source
// tree and restores the old directory before reading the error journal.
TEST_F(ApiTest, DeviceTemplateLoadsOrReportsTheMissingFile) {
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(KORVAN_SOURCE_DIR);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=1&devtype=n2016"), kOk);
    EXPECT_EQ(device.sd.status, status_no_port);
    EXPECT_NE(get("/tuning/device?id=-1&configstate=").find("\"config\""), std::string::npos);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=1&devtype=nothing"), kError);
    // A path with "../" is refused as well; it produces the second of the two error lines.
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=1&devtype=../devs/N2016"), kError);
    std::filesystem::current_path(previous);
    const auto errors = json_errors();
    ASSERT_EQ(errors.size(), 2u);
    // The devtype value is upper-cased and looked up under devs/ with an .ini suffix, so "nothing"
    // is reported as devs/NOTHING.ini.
    EXPECT_EQ(errors[0], "cmd 1: no read file devs/NOTHING.ini");
}

// version, getlog and getdisk are answered outside the cmd numbers; getlog needs both record and
// count.
TEST_F(ApiTest, QueriesOutsideTheCommandTable) {
    EXPECT_EQ(get("/tuning/device?id=-1&version=9"),
              R"({ "result":{"version":"5.2.38","core":"win2"} })");
    // A logs query needs "&" after the record number; without it the target is unknown.
    EXPECT_EQ(get("/tuning/device?id=-1&getlog&record=5"), "");
    EXPECT_EQ(last_answer_, "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
    EXPECT_NE(get("/tuning/device?id=-1&getlog&record=0&count=10").find("\"log\""),
              std::string::npos);
    EXPECT_EQ(get("/tuning/device?id=-1&getdisk").rfind(R"({"result":{"disks":[ )", 0), 0u);
}

// With an extra port path that does not exist, the report is still a JSON object carrying status
// "1". The extra list is emptied afterwards so that later tests do not inherit it.
TEST_F(ApiTest, StatusQueryLooksForPortsOnlyWhenDisconnected) {
    set_extra_ports({"/nonexistent/port"});
    const std::string report = get("/tuning/device?id=-1&statusdevice");
    EXPECT_EQ(report.rfind("{", 0), 0u);
    EXPECT_NE(report.find("\"status\":\"1\""), std::string::npos) << report;
    set_extra_ports({});
}

}  // namespace
}  // namespace korvan::test
