/*
 * Checks that status_report renders a DeviceState's StatusRecord as one JSON object with keys in a
 * fixed order, map entries sorted by key, text values escaped, and update printed as a bare
 * boolean. It also checks that status_report upper-cases devtype in the record itself and replaces
 * whatever the output string held. ScopedPorts decides which port names fill "com", so most tests
 * first set it up and call reset_all. One test runs parse_telemetry, recompute_status and
 * set_status_text on a second thread while this thread reports, to check that each printed text is
 * whole.
 */
#include "device/status_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "device/device_state.h"
#include "device/device_test_support.h"

namespace korvan {
namespace {

// Expected output after reset_all with no ports: status "1", every statusready and progress text
// "0", the other texts empty, every list empty and update false, compared byte for byte.
constexpr std::string_view kAfterReset =
    R"({"result":{"devtype":"","status":"1","statusready":{"rcfg":"0","rmsg":"0","rlog":"0","rupd":"0","rdrv":"0"},)"
    R"("progress":{"cfg":"0","msg":"0","log":"0","logmax":"0","upd":"0"},"update":false,"com":[],)"
    R"("sim":"","gsm":"","server":"","power_mode":"","power_value":"","power_ext":"","tamper":"",)"
    R"("t":"","balance":"","modem":"","xcpu":"","learnkey":"","part":[],"ext":[],"ok":[],"lm":[],)"
    R"("ident":"","date":"","time":"","temp_server":{"ip":"","port":""}}})";

TEST(StatusReport, RightAfterResetAllIsByteExact) {
    test::ScopedPorts no_ports;
    DeviceState state;
    reset_all(state);
    // The output starts non-empty, so full equality shows that status_report replaces the string
    // rather than appending to it.
    std::string out = "old text";
    status_report(state, out);
    EXPECT_EQ(out, kAfterReset);
}

TEST(StatusReport, PrintsEveryFieldInItsPlaceAndMapsInKeyOrder) {
    // Both port names appear in "com" in the order given here.
    test::ScopedPorts ports({"/dev/pts/3", "/dev/pts/5"});
    DeviceState state;
    reset_all(state);
    StatusRecord& sd = state.sd;
    sd.devtype = "A1234";
    // This status prints as "6" in the expected text below.
    sd.status = status_reading_logs;
    sd.rcfg = "1";
    sd.rmsg = "2";
    sd.rlog = "3";
    sd.rupd = "4";
    sd.rdrv = "2";
    sd.cfg_progress = "10";
    sd.msg = "20";
    sd.log = "30";
    sd.logmax = "40";
    sd.upd = "50";
    // The text "true" prints as the bare JSON literal true, not as a quoted string.
    sd.update = "true";
    sd.sim = "s";
    sd.gsm = "70%";
    sd.server = "sv";
    sd.power_mode = "pm";
    sd.power_value = "pv";
    sd.power_ext = "pe";
    sd.tamper = "ON";
    sd.t = "-5";
    sd.balance = "b";
    sd.modem = "m";
    sd.xcpu = "x";
    sd.learnkey = "lk";
    // Inserted as key 2 and then key 1, but printed as N "1" before N "2", because the map
    // iterates in key order.
    sd.part = {{2, "0"}, {1, "2"}};
    // ext entries print their pair as S and T, lm entries print theirs as S and R, and every key
    // prints as a quoted string in N.
    sd.ext = {{10, {"1", "OFF"}}, {-1, {"2", ""}}};
    sd.ok = {{3, "k"}};
    sd.lm = {{4, {"s4", "21.5"}}};
    sd.ident = "id";
    sd.date = "13.09.2020";
    sd.time = "12:26:40";
    sd.temp_server = {"10.0.0.1", "8000"};
    std::string out;
    status_report(state, out);
    EXPECT_EQ(
        out,
        R"({"result":{"devtype":"A1234","status":"6","statusready":{"rcfg":"1","rmsg":"2","rlog":"3","rupd":"4","rdrv":"2"},)"
        R"("progress":{"cfg":"10","msg":"20","log":"30","logmax":"40","upd":"50"},"update":true,)"
        R"("com":["/dev/pts/3","/dev/pts/5"],"sim":"s","gsm":"70%","server":"sv","power_mode":"pm",)"
        R"("power_value":"pv","power_ext":"pe","tamper":"ON","t":"-5","balance":"b","modem":"m",)"
        R"("xcpu":"x","learnkey":"lk","part":[{"N":"1","S":"2"},{"N":"2","S":"0"}],)"
        R"("ext":[{"N":"-1","S":"2","T":""},{"N":"10","S":"1","T":"OFF"}],"ok":[{"N":"3","S":"k"}],)"
        R"("lm":[{"N":"4","S":"s4","R":"21.5"}],"ident":"id","date":"13.09.2020","time":"12:26:40",)"
        R"("temp_server":{"ip":"10.0.0.1","port":"8000"}}})");
}

TEST(StatusReport, BeforeAnyResetUpdateIsStillFalse) {
    // No reset_all here, so this shows the record's default values: status "0", rdrv already "0"
    // while the other ready and progress texts are empty, and update still false.
    DeviceState state;
    std::string out;
    status_report(state, out);
    const std::string expected_start =
        R"({"result":{"devtype":"","status":"0","statusready":{"rcfg":"","rmsg":"","rlog":"","rupd":"","rdrv":"0"},)"
        R"("progress":{"cfg":"","msg":"","log":"","logmax":"","upd":""},"update":false,"com":[],)";
    // Only the prefix up to "com" is compared, because the later fields are not checked in this
    // case.
    EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
}

TEST(StatusReport, UpperCasesDevtypeAndKeepsItUpperCased) {
    test::ScopedPorts no_ports;
    DeviceState state;
    reset_all(state);
    // Only ASCII letters change case; the trailing non-ASCII byte must pass through unchanged.
    state.sd.devtype = "a1234_ab\xE0";
    std::string out;
    status_report(state, out);
    EXPECT_NE(out.find(R"("devtype":"A1234_AB)"
                       "\xE0\""),
              std::string::npos);
    // The stored devtype is upper-cased too, not just the printed copy.
    EXPECT_EQ(state.sd.devtype, "A1234_AB\xE0");
}

// The link thread rewrites texts while the server thread reports: every report
// must show one whole value or the other, never a mix.
TEST(StatusReport, ReportsWholeTextsWhileTelemetryArrives) {
    test::ScopedPorts no_ports;
    DeviceState state;
    reset_all(state);
    // The two values differ in both length and letter, so a torn read shows up as a mixed or
    // wrong-length text; the failure message prints the key and the length.
    const std::string first(200, 'a');
    const std::string second(300, 'b');
    std::atomic<bool> done{false};
    std::thread link([&] {
        for (int i = 0; i < 500; ++i) {
            // Even passes write second and odd passes write first, so the value changes on every
            // pass.
            const std::string& value = i % 2 ? first : second;
            // A +tmt01 line carries sim; the letters are already lower-case, so lower-casing
            // during parsing leaves them equal to first or second.
            parse_telemetry(state, test::packet_of('L', "+tmt01-" + value + "\r\n"));
            recompute_status(state);
            set_status_text(state, &StatusRecord::upd, value);
        }
        done = true;
    });
    int reports = 0;
    // At least one report is made even if the link thread finishes before the loop starts.
    while (!done || reports == 0) {
        std::string out;
        status_report(state, out);
        ++reports;
        for (const char* key : {"\"sim\":\"", "\"upd\":\""}) {
            const std::size_t start = out.find(key) + std::strlen(key);
            // The value runs from just after the key to the next quote; an empty sim and an upd of
            // "0" are the values reset_all leaves before the first write lands.
            const std::string value = out.substr(start, out.find('"', start) - start);
            EXPECT_TRUE(value.empty() || value == "0" || value == first || value == second)
                << key << value.size();
        }
    }
    link.join();
}

// Pairs a raw field value with the exact JSON text that must appear for it.
struct EscapeCase {
    std::string value;
    std::string printed;
};

// Lets gtest print a readable parameter in failure messages.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.printed;
}

class StatusReportEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StatusReportEscaping, InsertedValuesStayValidJson) {
    test::ScopedPorts no_ports;
    DeviceState state;
    reset_all(state);
    // The same value goes into a plain field and into a map entry, so both output paths must
    // escape it.
    state.sd.sim = GetParam().value;
    state.sd.part = {{1, GetParam().value}};
    std::string out;
    status_report(state, out);
    EXPECT_NE(out.find("\"sim\":\"" + GetParam().printed + "\","), std::string::npos) << out;
    EXPECT_NE(out.find("{\"N\":\"1\",\"S\":\"" + GetParam().printed + "\"}"), std::string::npos)
        << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusReportEscaping,
    ::testing::Values(EscapeCase{"plain 1.5", "plain 1.5"},
                      EscapeCase{"\xCF\xEE\xF0\xF2", "\xCF\xEE\xF0\xF2"},
                      EscapeCase{"a\"b", "a\\\"b"}, EscapeCase{"a\\b", "a\\\\b"},
                      EscapeCase{"l1\r\nl2\t", "l1\\r\\nl2\\t"},
                      EscapeCase{std::string("\x01\x1F", 2), "\\u0001\\u001f"}));

}  // namespace
}  // namespace korvan
