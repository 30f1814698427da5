/*
 * Tests how parse_telemetry reads 'L' packets of "+tmtNN-" lines into staging fields in state.tmt
 * (and some fields of state.sd directly), and how recompute_status then moves the staged values
 * into the StatusRecord and derives the status. The TelemetryLines fixture starts each test from
 * reset_all with status_not_logged_in, and its receive helper runs parsing and recomputation in
 * that order. Parameterised fixtures built on it cover login-state transitions and temperature
 * sign marks. Other cases cover value formats, line framing, the device clock past 32 bits and
 * packets too short to parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/device_state.h"
#include "device/device_test_support.h"

namespace korvan {
namespace {

class TelemetryLines : public ::testing::Test {
  protected:
    // Every test starts from the not-logged-in status, so the login cases have a known starting
    // point.
    void SetUp() override {
        reset_all(state);
        state.sd.status = status_not_logged_in;
    }

    // Many values reach sd only after recomputation, so receive always runs both steps.
    void receive(std::string_view payload) {
        parse_telemetry(state, test::packet_of('L', payload));
        recompute_status(state);
    }

    test::ScopedPorts no_ports;
    DeviceState state;
};

TEST_F(TelemetryLines, LoginLineSetsLoginStateAndDeviceType) {
    // Calls parse_telemetry alone to show what parsing does before recomputation: "+tmt00-N.TYPE"
    // stages N and TYPE, and N of 1 sets logged_in straight away.
    parse_telemetry(state, test::packet_of('L', "+tmt00-1.abc\r\n"));
    EXPECT_EQ(state.tmt.t00.n, "1");
    EXPECT_EQ(state.tmt.t00.type, "abc");
    EXPECT_TRUE(state.logged_in);
    recompute_status(state);
    // Recomputation copies the staged type into devtype, clears the staged type and sets
    // status_idle.
    EXPECT_EQ(state.sd.devtype, "abc");
    EXPECT_EQ(state.sd.status, status_idle);
    EXPECT_EQ(state.tmt.t00.type, "");
    EXPECT_EQ(state.tmt.t00.n, "1");  // the login state is not consumed
}

TEST_F(TelemetryLines, DeviceTypeDifferingOnlyInCaseIsKept) {
    state.sd.devtype = "ABC";
    // "abc" equals "ABC" apart from case, so the stored upper-case devtype stays; "abd" differs
    // and replaces it.
    receive("+tmt00-0.abc\r\n");
    EXPECT_EQ(state.sd.devtype, "ABC");
    receive("+tmt00-0.abd\r\n");
    EXPECT_EQ(state.sd.devtype, "abd");
}

TEST_F(TelemetryLines, LoginStateTwoGivesStatusNineThatRecomputationKeeps) {
    state.logged_in = true;
    state.sd.status = status_idle;
    // Login state 2 sets status_login_code_2 and clears logged_in during parsing, and
    // recomputation leaves that status alone.
    parse_telemetry(state, test::packet_of('L', "+tmt00-2.abc\r\n"));
    EXPECT_EQ(state.sd.status, status_login_code_2);
    EXPECT_FALSE(state.logged_in);
    recompute_status(state);
    EXPECT_EQ(state.sd.status, status_login_code_2);
}

struct LoginCase {
    std::int32_t before;
    std::int32_t after_parse;
    std::int32_t after_recompute;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.before << "->" << c.after_parse << "->" << c.after_recompute;
}

// Combines the fixture's state and helpers with a LoginCase parameter.
class TelemetryNotLoggedIn : public TelemetryLines,
                             public ::testing::WithParamInterface<LoginCase> {};

TEST_P(TelemetryNotLoggedIn, OtherLoginStatesLowerStatusToTwoAtMost) {
    state.logged_in = true;
    state.sd.status = GetParam().before;
    // Login state 0 always clears logged_in; the table gives the status expected after parsing and
    // again after recomputation.
    parse_telemetry(state, test::packet_of('L', "+tmt00-0.x\r\n"));
    EXPECT_FALSE(state.logged_in);
    EXPECT_EQ(state.sd.status, GetParam().after_parse);
    recompute_status(state);
    EXPECT_EQ(state.sd.status, GetParam().after_recompute);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TelemetryNotLoggedIn,
    ::testing::Values(LoginCase{status_initial, 0, 2}, LoginCase{status_no_connection, 1, 2},
                      LoginCase{status_idle, 2, 2}, LoginCase{status_reading_config, 2, 2},
                      LoginCase{status_no_port, 2, 2}, LoginCase{status_encrypted_config, 11, 11}));

TEST_F(TelemetryLines, EncryptedFileWaitingForItsPasswordKeepsItsStatus) {
    state.sd.status = status_encrypted_config;
    // Even login state 2, which otherwise forces status_login_code_2, leaves the encrypted-config
    // status in place.
    parse_telemetry(state, test::packet_of('L', "+tmt00-2.abc\r\n"));
    EXPECT_EQ(state.sd.status, status_encrypted_config);
}

struct TemperatureCase {
    std::string line;
    std::string t;
};

void PrintTo(const TemperatureCase& c, std::ostream* os) {
    *os << c.t;
}

class TelemetryTemperature : public TelemetryLines,
                             public ::testing::WithParamInterface<TemperatureCase> {};

TEST_P(TelemetryTemperature, SignMarksBecomeMinusOrNothing) {
    receive(GetParam().line + "\r\n");
    EXPECT_EQ(state.sd.t, GetParam().t);
}

// An upper-case "+TMT" prefix is accepted, '*' becomes a minus sign, '!' is dropped, and a plain
// number is kept as is.
INSTANTIATE_TEST_SUITE_P(Table, TelemetryTemperature,
                         ::testing::Values(TemperatureCase{"+TMT12-*5", "-5"},
                                           TemperatureCase{"+tmt12-!7", "7"},
                                           TemperatureCase{"+tmt12-23", "23"}));

TEST_F(TelemetryLines, ExpanderListsGiveStatesForAllThirtyTwoEntries) {
    // Key 1 gets "1", key 3 gets "2" and every other key up to 32 gets "0"; the size check comes
    // first because operator[] below would insert any missing key.
    receive("+tmt09-1,3.3\r\n");
    ASSERT_EQ(state.sd.ext.size(), 32u);
    EXPECT_EQ(state.sd.ext[1].first, "1");
    EXPECT_EQ(state.sd.ext[3].first, "2");
    EXPECT_EQ(state.sd.ext[2].first, "0");
    for (int i = 4; i <= 32; ++i) {
        EXPECT_EQ(state.sd.ext[i].first, "0") << i;
    }
    EXPECT_EQ(state.tmt.t09.p, "");
    EXPECT_EQ(state.tmt.t09.a, "");
}

TEST_F(TelemetryLines, ZoneValuesAreTenthsWithOneDecimal) {
    // Zone values are tenths: 215 gives 21.5, 7 gives 0.7 and -15 gives -1.5, while a +tmt07 line
    // sets the first text of the same entry.
    receive("+tmt08-4.215\r\n+tmt08-5.7\r\n+tmt08-6.-15\r\n+tmt07-4.s\r\n");
    EXPECT_EQ(state.sd.lm[4].first, "s");
    EXPECT_EQ(state.sd.lm[4].second, "21.5");
    EXPECT_EQ(state.sd.lm[5].second, "0.7");
    EXPECT_EQ(state.sd.lm[6].second, "-1.5");
    EXPECT_TRUE(state.tmt.t08.empty());
}

TEST_F(TelemetryLines, TamperEntryZeroIsTheCaseOthersAreExpanders) {
    // Entry 0 sets the case tamper text and any other entry sets ext[n].second, with 1 meaning ON
    // and 0 meaning OFF.
    receive("+tmt10-0.1\r\n+tmt10-2.0\r\n+tmt10-3.1\r\n");
    EXPECT_EQ(state.sd.tamper, "ON");
    EXPECT_EQ(state.sd.ext[2].second, "OFF");
    EXPECT_EQ(state.sd.ext[3].second, "ON");
    receive("+tmt10-0.0\r\n");
    EXPECT_EQ(state.sd.tamper, "OFF");
    EXPECT_EQ(state.sd.ext[3].second, "ON");  // entries are never removed
}

TEST_F(TelemetryLines, LastLineWithoutCrLfIsIgnored) {
    // The unterminated +tmt03 line is not parsed at all, so even its staging field stays empty.
    receive("+tmt01-sim1\r\n+tmt03-50");
    EXPECT_EQ(state.sd.sim, "sim1");
    EXPECT_EQ(state.sd.gsm, "");
    EXPECT_EQ(state.tmt.t03, "");
}

TEST_F(TelemetryLines, MovesEveryStagedFieldIntoTheStatusRecord) {
    // The junk line and the unknown +tmt99 line are skipped without disturbing the lines around
    // them.
    receive(
        "+tmt01-SIM\r\n+tmt02-11.22\r\n+tmt03-70\r\n+tmt04-srv\r\n"
        "+tmt05-1.12\xC0.\xC2\xE0\xF2\r\n"  // Cyrillic in the third part
        "+tmt06-1.2\r\n+tmt06-2.\r\n+tmt11-5.x\r\n+tmt13-100\r\n+tmt14-k\r\n"
        "+tmt15-ident\r\n+tmt16-1600000000\r\n+tmt17-10.0\r\n"
        "junk line\r\n+tmt99-1\r\n");
    const StatusRecord& sd = state.sd;
    EXPECT_EQ(sd.sim, "sim");  // the whole line is lower-cased first
    EXPECT_EQ(state.tmt.t02.id1, "11");
    EXPECT_EQ(state.tmt.t02.id2, "22");
    // The gsm level gains a percent sign.
    EXPECT_EQ(sd.gsm, "70%");
    EXPECT_EQ(sd.server, "srv");
    EXPECT_EQ(sd.power_mode, "1");
    // The second part keeps its raw byte, while the third part is converted to UTF-8.
    EXPECT_EQ(sd.power_value, "12\xC0");
    EXPECT_EQ(sd.power_ext, "\xD0\x92\xD0\xB0\xD1\x82");  // UTF-8
    // The +tmt06 entry with an empty value adds no entry, so only entry 1 is present.
    EXPECT_EQ(sd.part, (std::map<std::int32_t, std::string>{{1, "2"}}));
    EXPECT_EQ(sd.ok, (std::map<std::int32_t, std::string>{{5, "x"}}));
    EXPECT_EQ(sd.balance, "100");
    EXPECT_EQ(sd.learnkey, "k");
    EXPECT_EQ(sd.ident, "ident");
    EXPECT_EQ(sd.date, "13.09.2020");
    EXPECT_EQ(sd.time, "12:26:40");
    // "10.0" is split at the dot into ip and port.
    EXPECT_EQ(sd.temp_server.ip, "10");
    EXPECT_EQ(sd.temp_server.port, "0");
    // No +tmt00 line arrived, so the status stays at what SetUp set.
    EXPECT_EQ(sd.status, status_not_logged_in);
}

TEST_F(TelemetryLines, RecomputationConsumesStagingSoFieldsKeepTheirLastValues) {
    receive("+tmt01-a\r\n+tmt03-5\r\n+tmt06-1.2\r\n");
    // A second recomputation with nothing staged changes nothing.
    recompute_status(state);
    EXPECT_EQ(state.sd.sim, "a");
    EXPECT_EQ(state.sd.gsm, "5%");
    EXPECT_EQ(state.tmt.t01, "");
    EXPECT_TRUE(state.tmt.t06.empty());
    // The packet carries only sim, so gsm and part keep the values from the earlier packet.
    receive("+tmt01-b\r\n");
    EXPECT_EQ(state.sd.sim, "b");
    EXPECT_EQ(state.sd.gsm, "5%");
    EXPECT_EQ(state.sd.part[1], "2");
}

TEST_F(TelemetryLines, DeviceClockIsReadPast2038) {
    // 4102444800 seconds gives 01.01.2100 00:00:00, and 2147483648 (2^31) gives 19.01.2038
    // 03:14:08, which needs more than a signed 32-bit count.
    receive("+tmt16-4102444800\r\n");
    EXPECT_EQ(state.sd.date, "01.01.2100");
    EXPECT_EQ(state.sd.time, "00:00:00");
    receive("+tmt16-2147483648\r\n");
    EXPECT_EQ(state.sd.date, "19.01.2038");
    EXPECT_EQ(state.sd.time, "03:14:08") << "one second past the 32-bit limit";
    // The count overflows, and the clock falls back to the epoch date.
    receive("+tmt16-99999999999999999999\r\n");
    EXPECT_EQ(state.sd.date, "01.01.1970") << "a count no calendar holds";
}

TEST_F(TelemetryLines, PacketShorterThanItsHeaderChangesNothing) {
    // A three-byte packet and an empty one are both ignored without touching state.
    parse_telemetry(state, std::vector<std::uint8_t>{'0', '0', 'L'});
    parse_telemetry(state, std::vector<std::uint8_t>{});
    EXPECT_EQ(state.tmt.t00.n, "");
}

}  // namespace
}  // namespace korvan
