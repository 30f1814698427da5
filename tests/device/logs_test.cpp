/*
 * Tests how log packets are collected and how the collected lines are rendered. handle_log_packet
 * takes the flag byte that starts a 'G' packet's payload, splits the rest at zero bytes into
 * state.logs, counts the pieces in log_count and updates the percentage in sd.log. When the flag
 * is 1 it ends the read, setting sd.rlog to "2", or to "4" with a journal entry when lines are
 * missing. logs_report pages the lines into JSON and logs_file_text writes them as typed CRLF
 * lines; a line that does not split into hex time, type and text is left out of both and reported
 * to the error journal. The fixture switches that journal on for each test and strips the
 * timestamp from what it reads back.
 */
#include "device/logs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "device/device_state.h"
#include "device/device_test_support.h"
#include "device/transfer_outcomes.h"
#include "platform/codepage.h"
#include "support/test_support.h"
#include "ui/journal.h"

namespace korvan {
namespace {

using namespace std::string_literals;

// 0x5F5E1000 is 13.09.2020 12:26:40.
constexpr const char* kErrorRecord = "5F5E1000::ER::Boom";
// The JSON object logs_report must give for kErrorRecord, shared by the tests that mix it with
// other records.
constexpr const char* kErrorObject =
    R"({"date":"13.09.2020","time":"12:26:40","type":"ER","text":"Boom"})";

class Logs : public ::testing::Test {
  protected:
    void SetUp() override { pk7_error_journal.set_enabled(true); }
    // Switching the journal off again keeps later tests from recording into it.
    void TearDown() override { pk7_error_journal.set_enabled(false); }

    std::vector<std::string> journal_texts() {
        std::vector<DebugRecord> records;
        pk7_error_journal.take_all(records);
        std::vector<std::string> texts;
        for (const DebugRecord& record : records) {
            EXPECT_EQ(record.kind, kind_pk7_error);
            // Drops the fixed-width clock prefix, as long as "hh:mm:ss.mmm  ", so texts compare
            // without the time of day; every record must be a pk7 error.
            texts.push_back(record.text.substr(std::string("hh:mm:ss.mmm  ").size()));
        }
        return texts;
    }

    void add_records(int count) {
        for (int i = 0; i < count; ++i) {
            // Record i reads "i::MS::ri"; i is parsed as hex seconds, which for i below 8 is the
            // same as decimal, giving 00:00:0i.
            state.logs.push_back(std::to_string(i) + "::MS::r" + std::to_string(i));
        }
    }

    DeviceState state;
};

TEST_F(Logs, PacketRecordsEndAtZeroBytes) {
    state.sd.status = status_reading_logs;
    state.sd.rlog = "1";
    handle_log_packet(state, test::packet_of('G',
                                             "\x00"s
                                             "a::MS::x\x00"
                                             "b::ER::y\x00"s));
    // The flag byte is 0, so the read goes on: status and rlog stay as they were.
    EXPECT_EQ(state.logs, (std::vector<std::string>{"a::MS::x", "b::ER::y"}));
    EXPECT_EQ(state.log_count, 2);
    EXPECT_EQ(state.sd.status, status_reading_logs);
    EXPECT_EQ(state.sd.rlog, "1");
}

// The last packet ends the read; it is complete only with every line the
// count announced.
TEST_F(Logs, FlagOneMarksTheLastPacket) {
    start_transfer(Transfer::logs);
    // Without start_transfer and a matching log_total, the final packet would count as incomplete.
    state.log_total = 1;  // as its count announced
    state.sd.status = status_reading_logs;
    handle_log_packet(state, test::packet_of('G',
                                             "\x01"
                                             "a::MS::x\x00"s));
    EXPECT_EQ(state.logs.size(), 1u);
    // rlog "2" marks a complete read and status returns to idle.
    EXPECT_EQ(state.sd.status, status_idle);
    EXPECT_EQ(state.sd.rlog, "2");
}

TEST_F(Logs, LastPacketWithLinesMissingFailsTheRead) {
    start_transfer(Transfer::logs);
    state.log_total = 3;
    state.sd.status = status_reading_logs;
    handle_log_packet(state, test::packet_of('G',
                                             "\x01"
                                             "a::MS::x\x00"s));
    EXPECT_EQ(state.sd.status, status_idle);
    // Three lines were announced but one arrived, so rlog becomes "4" and the journal names both
    // numbers.
    EXPECT_EQ(state.sd.rlog, "4");
    EXPECT_EQ(test::take_journal_texts(pk7_error_journal),
              std::vector<std::string>{"logs read incomplete: expected 3 lines, got 1"});
}

TEST_F(Logs, LastPacketWithoutAnAnnouncedCountFailsTheRead) {
    start_transfer(Transfer::logs);
    state.log_total = 0;  // the count packet was lost
    handle_log_packet(state, test::packet_of('G',
                                             "\x01"
                                             "a::MS::x\x00"s));
    // With no count announced, the read fails and the journal shows "?" for the expected number.
    EXPECT_EQ(state.sd.rlog, "4");
    EXPECT_EQ(test::take_journal_texts(pk7_error_journal),
              std::vector<std::string>{"logs read incomplete: expected ? lines, got 1"});
}

struct RestCase {
    std::string payload;
    std::vector<std::string> records;
};

void PrintTo(const RestCase& c, std::ostream* os) {
    *os << c.records.size() << " records";
}

class LogPacketRest : public Logs, public ::testing::WithParamInterface<RestCase> {};

TEST_P(LogPacketRest, KeepsARestWithoutZeroUnlessItIsCrLf) {
    handle_log_packet(state, test::packet_of('G', GetParam().payload));
    EXPECT_EQ(state.logs, GetParam().records);
    EXPECT_EQ(state.log_count, static_cast<std::int32_t>(GetParam().records.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, LogPacketRest,
                         ::testing::Values(RestCase{"\x00"
                                                    "a\x00tail"s,
                                                    {"a", "tail"}},
                                           RestCase{"\x00"
                                                    "a\x00\r\n"s,
                                                    {"a"}},
                                           RestCase{"\x00"
                                                    "a\x00\r\nx"s,
                                                    {"a", "\r\nx"}},
                                           RestCase{"\x00\x00\x00"s, {"", ""}},
                                           RestCase{"\x00"s, {}}, RestCase{"", {}}));

// Nine earlier lines plus this one make 10 of 40, and 10 * 100 / 40 = 25; with a total of 0 the
// percentage is left as it was.
TEST_F(Logs, ProgressIsCountTimesHundredOverTotal) {
    state.log_total = 40;
    state.log_count = 9;
    handle_log_packet(state, test::packet_of('G',
                                             "\x00"
                                             "r\x00"s));
    EXPECT_EQ(state.sd.log, "25");
    state.log_total = 0;
    state.sd.log = "7";
    handle_log_packet(state, test::packet_of('G',
                                             "\x00"
                                             "r\x00"s));
    EXPECT_EQ(state.sd.log, "7");
}

// One paging row: the first index and count passed to logs_report, the "number" text it must give,
// and the indexes it must list.
struct PageCase {
    std::int32_t first;
    std::int32_t count;
    std::string number;
    std::vector<int> listed;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << "F" << c.first << " C" << c.count;
}

class LogsPaging : public Logs, public ::testing::WithParamInterface<PageCase> {};

TEST_P(LogsPaging, ListsRecordsFromFirstForCount) {
    add_records(8);
    std::string out;
    logs_report(state, out, GetParam().first, GetParam().count);
    std::string expected = R"({"result":{"number":")" + GetParam().number + R"(","log":[)";
    bool first = true;
    for (const int i : GetParam().listed) {
        expected += first ? "" : ",";
        first = false;
        expected += R"({"date":"01.01.1970","time":"00:00:0)" + std::to_string(i) +
                    R"(","type":"MS","text":"r)" + std::to_string(i) + R"("})";
    }
    expected += "]}}";
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LogsPaging,
                         ::testing::Values(PageCase{0, 0, "8", {0, 1, 2, 3, 4, 5, 6, 7}},
                                           PageCase{5, 10, "3", {5, 6, 7}},
                                           PageCase{2, 3, "3", {2, 3, 4}}, PageCase{8, 0, "0", {}},
                                           PageCase{10, 0, "-2", {}},
                                           PageCase{-3, 2, "2", {0, 1}}));

TEST_F(Logs, ReportObjectIsByteExactAndEscapesItsValues) {
    // The second line's type and text hold a quote and a backslash, which must come out escaped as
    // \" and \\.
    state.logs = {kErrorRecord, R"(5F5E1000::W"::say "hi"\)"};
    std::string out;
    logs_report(state, out, 0, 0);
    EXPECT_EQ(
        out,
        R"({"result":{"number":"2","log":[)"s + kErrorObject +
            R"(,{"date":"13.09.2020","time":"12:26:40","type":"W\"","text":"say \"hi\"\\"}]}})");
}

struct BadRecordCase {
    std::string record;
};

void PrintTo(const BadRecordCase& c, std::ostream* os) {
    *os << c.record.size() << " bytes";
}

class LogsBadRecord : public Logs, public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(LogsBadRecord, IsReportedAndLeftOutOfBothOutputs) {
    state.logs = {GetParam().record, kErrorRecord};
    std::string report;
    logs_report(state, report, 0, 0);
    EXPECT_EQ(report, R"({"result":{"number":"2","log":[)"s + kErrorObject + "]}}");
    std::string file;
    logs_file_text(state, file);
    EXPECT_EQ(file,
              platform::utf8_to_cp1251("Логи прибора:\r\n") + "ERR: 13.09.2020 12:26:40 Boom\r\n");
    // A bad line is reported twice, once by each output, each entry carrying its function's name.
    EXPECT_EQ(journal_texts(), (std::vector<std::string>{
                                   "dev_log_to_json: No parse log record: " + GetParam().record,
                                   "dev_log_to_file: No parse log record: " + GetParam().record}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogsBadRecord,
    ::testing::Values(BadRecordCase{"5F5E1000::ER"}, BadRecordCase{"5F5E1000::ER::a::b"},
                      BadRecordCase{"zz::ER::text"}, BadRecordCase{"::ER::text"},
                      BadRecordCase{"5F5E1000::ER::" + std::string(250, 'x')}));

TEST_F(Logs, FileNamesTheTypes) {
    // ER becomes ERR and MS becomes INF; any other type, even an empty one, becomes WNG. Hex 3C is
    // 60 seconds, shown as 00:01:00.
    state.logs = {kErrorRecord, "0::MS::hello", "3C::XX::warn", "3C::::empty type"};
    std::string file;
    logs_file_text(state, file);
    EXPECT_EQ(file, platform::utf8_to_cp1251("Логи прибора:\r\n") +
                        "ERR: 13.09.2020 12:26:40 Boom\r\n"
                        "INF: 01.01.1970 00:00:00 hello\r\n"
                        "WNG: 01.01.1970 00:01:00 warn\r\n"
                        "WNG: 01.01.1970 00:01:00 empty type\r\n");
    EXPECT_TRUE(journal_texts().empty());
}

}  // namespace
}  // namespace korvan
