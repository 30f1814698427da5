/*
 * Tests the event texts and the two event outputs. event_text looks up keys such as E130 or R130
 * exactly and returns Windows-1251 bytes; event_key builds those keys from a qualifier flag and a
 * decimal code. events_report renders a DeviceState's events as a JSON result array and
 * events_file_text renders them as numbered CRLF lines. Both outputs are compared byte for byte on
 * records built by the event helper.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "device/device_state.h"
#include "device/event_texts.h"
#include "device/events_report.h"
#include "platform/codepage.h"

namespace korvan {
namespace {

struct TextCase {
    std::string key;
    std::string text_utf8;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.key;
}

class EventText : public ::testing::TestWithParam<TextCase> {};

TEST_P(EventText, LooksUpTheKeyExactlyAndGivesWindows1251) {
    // The expected text is converted from UTF-8 with utf8_to_cp1251, so the table can be written
    // readably and still match the returned bytes.
    EXPECT_EQ(event_text(GetParam().key), platform::utf8_to_cp1251(GetParam().text_utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventText,
    ::testing::Values(TextCase{"E110", "Тревога ПОЖАР"},
                      TextCase{"R110", "Восстановление после ПОЖАРА"},
                      TextCase{"E130", "Тревога в зоне"}, TextCase{"R130", "Восстановление зоны"},
                      TextCase{"R151", "Восстанолвение после тревоги ГАЗ"},
                      TextCase{"R309", "Батарея в норме"}, TextCase{"E632", "Активный канала GPRS"},
                      TextCase{"R825", "Восстановление питания"}, TextCase{"E903", "Обновление ПО"},
                      TextCase{"E999", ""}, TextCase{"R121", ""}, TextCase{"E0130", ""},
                      TextCase{"e130", ""}, TextCase{"", ""}));

TEST(EventKey, QualifierAndDecimalCode) {
    EXPECT_EQ(event_key(true, 130), "E130");
    EXPECT_EQ(event_key(false, 7), "R7");
}

// Part, zone and user are fixed at 1, 2 and 3, so only time, id, code, ex and status vary between
// records.
EventRecord event(std::uint32_t time, std::uint32_t id, std::uint16_t code, std::uint8_t ex,
                  std::uint8_t status) {
    EventRecord record;
    record.time = time;
    record.event_id = id;
    record.event = code;
    record.g = 1;
    record.z = 2;
    record.u = 3;
    record.ex = ex;
    record.status = status;
    return record;
}

class Events : public ::testing::Test {
  protected:
    DeviceState state;
};

TEST_F(Events, EmptyListGivesOpeningAndClosingOnly) {
    // Presetting "old" shows that both outputs overwrite their string rather than append to it.
    std::string report = "old";
    events_report(state, report);
    EXPECT_EQ(report, "{\"result\":[ ]}");
    std::string file = "old";
    events_file_text(state, file);
    EXPECT_EQ(file, platform::utf8_to_cp1251("События прибора:\r\n"));
}

// Status 0x21 prints as state "33"; its low bit makes the key E and its 0x20 bit moves ex into
// rnet with ext "0". Status 0 gives R130, and ex goes to ext with rnet "0". An id shorter than
// eight digits is zero-padded (7 becomes "00000007"), while 123456789 prints whole.
TEST_F(Events, ReportIsByteExactWithRadioBitUnknownCodeAndTimeZero) {
    state.events = {event(1600000000, 16909060, 130, 4, 0x21), event(0, 7, 130, 5, 0x00),
                    event(0, 123456789, 999, 6, 0x01)};
    std::string report;
    events_report(state, report);
    EXPECT_EQ(
        report,
        R"({"result":[ )"
        R"({"date":"13.09.2020","time":"12:26:40","id":"16909060","state":"33","event":"E130",)"
        R"("text":"Тревога в зоне","part":"1","zona":"2","user":"3","ext":"0","rnet":"4"},)"
        R"({"date":"01.01.1970","time":"00:00:00","id":"00000007","state":"0","event":"R130",)"
        R"("text":"Восстановление зоны","part":"1","zona":"2","user":"3","ext":"5","rnet":"0"},)"
        R"({"date":"01.01.1970","time":"00:00:00","id":"123456789","state":"1","event":"E999",)"
        R"("text":"","part":"1","zona":"2","user":"3","ext":"6","rnet":"0"}]})");
}

TEST_F(Events, TextFileLinesAreNumberedInWindows1251) {
    state.events = {event(1600000000, 16909060, 130, 4, 0x21), event(0, 7, 130, 5, 0x00),
                    event(0, 8, 999, 6, 0x01)};
    std::string file;
    events_file_text(state, file);
    // The file uses a three-digit line number, the key in lower case and user and ex in width 3;
    // ex appears here even for the 0x21 record, and an empty text leaves two spaces.
    EXPECT_EQ(file, platform::utf8_to_cp1251(
                        "События прибора:\r\n"
                        "001 13.09.2020 12:26:40 ID  :16909060 e130 Тревога в зоне РЗД : 1 ЗОНА: 2 "
                        "ПЛЗ :  3 РAСШ:  4\r\n"
                        "002 01.01.1970 00:00:00 ID  :00000007 r130 Восстановление зоны РЗД : 1 "
                        "ЗОНА: 2 ПЛЗ :  3 РAСШ:  5\r\n"
                        "003 01.01.1970 00:00:00 ID  :00000008 e999  РЗД : 1 ЗОНА: 2 ПЛЗ :  3 "
                        "РAСШ:  6\r\n"));
    // The expander label's second letter is the Latin A.
    EXPECT_NE(file.find("\xD0\x41\xD1\xD8:  4\r\n"), std::string::npos);
}

}  // namespace
}  // namespace korvan
