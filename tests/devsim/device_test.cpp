/*
 * Byte-level tests of the simulated Device, driven through Harness on a clock moved by hand. A
 * frame is '~', four length digits, a type byte, the payload and 0x7F; the declared length counts
 * the digits, the type and the unescaped payload, so "~0007FSF\x7f" is 4 + 1 + 2. The cases cover
 * receipts and refusals with AN codes, login and password changes, restart and factory reset,
 * configuration reads that wait for host receipts, configuration writes held until "EC", log,
 * event and firmware transfers, resends, each injected Faults setting, and periodic telemetry.
 */
#include "devsim/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "device_harness.h"

namespace korvan::devsim {
namespace {

using test::frame;
using test::Harness;
using test::packets_of;
using test::quiet_settings;

// Plain receipt: length 5 covers the four digits and the 'A' type.
const std::string kOk = "~0005A\x7f";

struct ReceiptCase {
    std::string name;
    std::string in;
    std::string out;
};

class Receipts : public ::testing::TestWithParam<ReceiptCase> {};

TEST_P(Receipts, AnswerEachHostFrame) {
    Harness h;
    EXPECT_EQ(h.send(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Receipts,
    ::testing::Values(ReceiptCase{"Restart", "~0007FSF\x7f", kOk},
                      ReceiptCase{"ControlCommand", "~0009FKT-1\x7f", kOk},
                      ReceiptCase{"UnknownType", "~0006Zx\x7f", kOk},
                      ReceiptCase{"EncryptedMark", "~1007FEC\x7f", "~0007AN5\x7f"},
                      ReceiptCase{"DeclaredTooLong", "~0008FEC\x7f", "~0007AN2\x7f"},
                      ReceiptCase{"DeclaredTooShort", "~0006FEC\x7f", "~0007AN1\x7f"},
                      ReceiptCase{"HostReceiptNotAnswered", kOk, ""},
                      ReceiptCase{"BadHostReceiptNotAnswered", "~1005A\x7f", ""},
                      ReceiptCase{"NoHeader", "~00\x7f", ""},
                      ReceiptCase{"EscapedPayload", "~0008F\x7d\x3e\x7d\x3fZ\x7f", kOk}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DeviceLogin, CommandsThatNeedLoginAreRefusedBeforeIt) {
    DeviceSettings settings = quiet_settings();
    settings.require_login = true;
    Harness h(settings);
    // Every command here, including a plain write block, is refused with AN3 before login; only LS
    // is accepted.
    for (const char* command : {"CF-11", "PL", "MH", "EC", "PS-654321\r\nec", "zona1-0\r\n"}) {
        EXPECT_EQ(h.send_frame('F', command), "~0007AN3\x7f") << command;
    }
    EXPECT_EQ(h.send_frame('F', "LS"), kOk);
}

TEST(DeviceLogin, RightPasswordLogsInAndTelemetryReportsIt) {
    DeviceSettings settings = quiet_settings();
    settings.require_login = true;
    settings.telemetry_period_ms = 1000;
    Harness h(settings);
    // advance(0) sends the first report at once, and substr(4, 15) skips the length digits to read
    // the login line.
    const std::vector<std::string> before = packets_of(h.advance(0));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].substr(4, 15), "L+tmt00-0.S1010");
    h.ack();

    // The password "123456" is the one the device starts with.
    EXPECT_EQ(h.send_frame('B', test::login_payload("123456")), kOk);
    EXPECT_TRUE(h.device.logged_in());
    const std::vector<std::string> after = packets_of(h.advance(1000));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].substr(4, 15), "L+tmt00-1.S1010");
}

TEST(DeviceLogin, WrongPasswordIsRefusedWithAn3) {
    DeviceSettings settings = quiet_settings();
    settings.require_login = true;
    Harness h(settings);
    EXPECT_EQ(h.send_frame('B', test::login_payload("654321")), "~0007AN3\x7f");
    EXPECT_FALSE(h.device.logged_in());
    // A payload too short to hold a sealed challenge is refused in the same way.
    EXPECT_EQ(h.send_frame('B', std::string("\x82\x00short", 7)), "~0007AN3\x7f");
}

TEST(DeviceLogin, RefusePasswordFaultRefusesTheRightOne) {
    Harness h;
    Faults faults;
    faults.refuse_password = true;
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('B', test::login_payload("123456")), "~0007AN3\x7f");
    EXPECT_FALSE(h.device.logged_in());
}

TEST(DeviceLogin, NewPasswordTakesEffectAndRestartLogsOut) {
    DeviceSettings settings = quiet_settings();
    settings.require_login = true;
    Harness h(settings);
    ASSERT_EQ(h.send_frame('B', test::login_payload("123456")), kOk);
    // PS followed by ec in one frame sets the new password; 0018 is 4 + 1 + 13 payload bytes.
    EXPECT_EQ(h.send("~0018FPS-abcdef\r\nec\x7f"), kOk);
    EXPECT_EQ(h.device.password(), "abcdef");
    // SF logs out, so afterwards only the new password is accepted.
    EXPECT_EQ(h.send_frame('F', "SF"), kOk);
    EXPECT_FALSE(h.device.logged_in());
    EXPECT_EQ(h.send_frame('B', test::login_payload("123456")), "~0007AN3\x7f");
    EXPECT_EQ(h.send_frame('B', test::login_payload("abcdef")), kOk);
}

TEST(DeviceRestart, DropsTheConnectionAfterItsOkAndComesBackLoggedOut) {
    DeviceSettings settings = quiet_settings();
    settings.require_login = true;
    settings.telemetry_period_ms = 1000;
    Harness h(settings);
    // The first report is drained so that later output holds only new packets.
    h.drain(h.advance(0));
    ASSERT_EQ(h.send_frame('B', test::login_payload("123456")), kOk);
    h.drain(h.advance(1000));

    EXPECT_EQ(h.send_frame('F', "RE"), kOk);
    EXPECT_FALSE(h.device.logged_in());
    // Silent while restarting: no telemetry, and commands are not answered.
    EXPECT_EQ(h.advance(1000), "");
    EXPECT_EQ(h.send_frame('F', "SF"), "");
    const std::vector<std::string> back = packets_of(h.advance(1000));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].substr(4, 15), "L+tmt00-0.S1010");
}

TEST(DeviceRestart, FactoryResetRestoresConfigurationAndPassword) {
    Harness h;
    // A write and a new password are made first so the reset has something to undo.
    h.send_frame('F', "zona1-0\r\n");
    h.send_frame('F', "EC");
    h.send("~0018FPS-abcdef\r\nec\x7f");
    std::string value;
    ASSERT_TRUE(h.device.config().value("zona1", value));
    ASSERT_EQ(value, "0");
    EXPECT_EQ(h.send_frame('F', "FR"), kOk);
    ASSERT_TRUE(h.device.config().value("zona1", value));
    EXPECT_EQ(value, "1");
    EXPECT_EQ(h.device.password(), "123456");
}

TEST(DeviceConfigRead, SendsCountParametersRangesVersionThenEnd) {
    Harness h;
    // CF-11 without a line end is a read: the receipt comes first, followed at once by the first
    // block.
    const std::string first = h.send_frame('F', "CF-11");
    ASSERT_EQ(first.substr(0, kOk.size()), kOk);
    const std::vector<std::string> packets = h.drain(first);
    ASSERT_GE(packets.size(), 3u);
    std::string lines;
    for (const std::string& p : packets) {
        EXPECT_EQ(p[4], 'F');
        // Each block carries at most 100 payload bytes after the length and type.
        EXPECT_LE(p.size(), 5u + 100u);
        lines += p.substr(5);
    }
    EXPECT_EQ(packets.front().substr(5, 3), "bc-");
    // The last block holds only "ec-1" plus CRLF, which is 4 + 1 + 6 = 11.
    EXPECT_EQ(packets.back(), "0011Fec-1\r\n");
    // The joined blocks show runs of zone keys folded as in read_lines.
    EXPECT_EQ(lines,
              "bc-12\r\nSV2.10\r\ntd-S1010\r\nvc-3\r\n!!-\r\nks1-1111\r\nks2-2222\r\n"
              "zona1:4-1\r\nzona5:8-0\r\nph1-+70000000001\r\nph2-\r\ntn1-Office\r\nec-1\r\n");
}

TEST(DeviceConfigRead, NextPacketWaitsForTheHostReceipt) {
    Harness h;
    const std::vector<std::string> first = packets_of(h.send_frame('F', "CF-11"));
    ASSERT_EQ(first.size(), 2u);  // receipt and the first block
    // With no host receipt, no further block goes out even after 500 ms.
    EXPECT_EQ(packets_of(h.advance(500)).size(), 0u);
    EXPECT_EQ(packets_of(h.ack()).size(), 1u);
}

TEST(DeviceConfigRead, RestartDropsTheRestOfTheRead) {
    Harness h;
    ASSERT_EQ(packets_of(h.send_frame('F', "CF-11")).size(), 2u);
    // SF during a read drops the rest: the receipt releases nothing and nothing is resent later.
    EXPECT_EQ(h.send_frame('F', "SF"), kOk);
    EXPECT_EQ(h.ack(), "");
    EXPECT_EQ(h.advance(5000), "");
}

TEST(DeviceConfigWrite, EscapedFramingBytesOfAValueArriveWhole) {
    Harness h;
    // The host escapes every frame; the device unescapes every frame it takes.
    EXPECT_EQ(h.send(std::string("~0026Fzona1-7\r\ntn1-a\x7D\x3E"
                                 "b\x7D\x3D"
                                 "c\x7D\x3F\r\n\x7F")),
              kOk);
    EXPECT_EQ(h.send_frame('F', "EC"), kOk);
    std::string value;
    ASSERT_TRUE(h.device.config().value("tn1", value));
    EXPECT_EQ(value, "a~b}c\x7F");
    ASSERT_TRUE(h.device.config().value("zona1", value));
    EXPECT_EQ(value, "7");
}

TEST(DeviceTelemetry, ClockPast2038IsReportedWhole) {
    DeviceSettings settings = quiet_settings();
    settings.telemetry_period_ms = 1000;
    settings.clock_start = 4102444800;  // 01.01.2100
    Harness h(settings);
    const std::string wire = h.advance(1);
    EXPECT_NE(wire.find("+tmt16-4102444800\r\n"), std::string::npos) << wire;
}

TEST(DeviceConfigWrite, BlocksLandAtTheEndMark) {
    Harness h;
    // Keys are lower-cased on write, and the td write does not change its value, which stays S1010
    // after EC.
    EXPECT_EQ(h.send_frame('F', "zona1-0\r\nZONA9-1\r\ntd-X9999\r\n"), kOk);
    std::string value;
    ASSERT_TRUE(h.device.config().value("zona1", value));
    EXPECT_EQ(value, "1");  // not before "EC"
    // Blocks from separate frames add up until EC.
    EXPECT_EQ(h.send_frame('F', "ph2-+7 111-22\r\n"), kOk);
    EXPECT_EQ(h.send("~0007FEC\x7f"), kOk);
    ASSERT_TRUE(h.device.config().value("zona1", value));
    EXPECT_EQ(value, "0");
    ASSERT_TRUE(h.device.config().value("zona9", value));
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(h.device.config().value("ph2", value));
    EXPECT_EQ(value, "+7 111-22");
    ASSERT_TRUE(h.device.config().value("td", value));
    EXPECT_EQ(value, "S1010");
}

TEST(DeviceConfigWrite, KeepValueFaultAcknowledgesTheWriteButLeavesThatKey) {
    Harness h;
    Faults faults;
    // The write is acknowledged and the other key is applied, but the named key keeps its old
    // value.
    faults.keep_value_of = "zona1";
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('F', "zona1-0\r\nzona9-0\r\n"), kOk);
    EXPECT_EQ(h.send("~0007FEC\x7f"), kOk);
    std::string value;
    ASSERT_TRUE(h.device.config().value("zona1", value));
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(h.device.config().value("zona9", value));
    EXPECT_EQ(value, "0");
}

TEST(DeviceConfigWrite, KeyStartingLikeTheReadCommandIsStillAKey) {
    Harness h;
    // The line end makes this a write block for key "cf" rather than a read command.
    EXPECT_EQ(h.send_frame('F', "CF-11\r\n"), kOk);  // a block, not a read
    h.send_frame('F', "EC");
    std::string value;
    ASSERT_TRUE(h.device.config().value("cf", value));
    EXPECT_EQ(value, "11");
}

TEST(DeviceConfigWrite, RestartBeforeTheEndMarkDiscardsTheBlocks) {
    Harness h;
    h.send_frame('F', "zona1-0\r\n");
    // SF before EC discards the held blocks, so the later EC applies nothing.
    h.send_frame('F', "SF");
    h.send_frame('F', "EC");
    std::string value;
    ASSERT_TRUE(h.device.config().value("zona1", value));
    EXPECT_EQ(value, "1");
}

TEST(DeviceLogs, CountThenLogPacketsTheLastFlagged) {
    Harness h;
    // PL sends the TL count first and then G packets; byte 5 is 0 on each of them except the last,
    // where it is 1.
    const std::vector<std::string> packets = h.drain(h.send_frame('F', "PL"));
    ASSERT_EQ(packets.size(), 3u);  // TL, then 4 + 2 records
    EXPECT_EQ(packets[0], "0009FTL-6");
    EXPECT_EQ(packets[1][4], 'G');
    EXPECT_EQ(packets[1][5], '\0');
    EXPECT_EQ(packets[2][5], '\x01');
    const std::string last = packets[2].substr(6);
    EXPECT_EQ(std::count(last.begin(), last.end(), '\0'), 2);
    EXPECT_NE(last.find("::ER::"), std::string::npos);
}

TEST(DeviceLogs, StopDropsWhatIsNotSentYet) {
    Harness h;
    const std::vector<std::string> first = packets_of(h.send_frame('F', "PL"));
    // The TL count packet follows the receipt in the same output.
    ASSERT_EQ(first.back(), "0009FTL-6");
    // LS drops the unsent log packets, so acknowledging the count releases nothing.
    EXPECT_EQ(h.send_frame('F', "LS"), kOk);
    EXPECT_EQ(h.ack(), "");
}

TEST(DeviceEvents, KindOneTransferOfAllRecords) {
    Harness h;
    // MH answers with a B packet holding all three events, followed by a short closing B packet.
    const std::vector<std::string> packets = h.drain(h.send_frame('F', "MH"));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].substr(0, 5), "0054B");  // 5 + 2 + 2 + 3 * 15
    EXPECT_EQ(packets[0].substr(5, 4), std::string("\x81\x00\x03\x00", 4));
    EXPECT_EQ(packets[1], std::string("0007B\x01\x01", 7));
}

struct FirmwareCase {
    std::string name;
    std::vector<std::string> blocks;  // payloads, in order
    std::vector<std::string> receipts;
    bool answered;  // "UR0-1" follows
};

class Firmware : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(Firmware, AcknowledgesBlocksInSequence) {
    Harness h;
    const FirmwareCase& c = GetParam();
    std::vector<std::string> receipts;
    std::vector<std::string> answers;
    // Each block's output is split into receipts and other packets by the type byte; "0010FUR0-1"
    // is 4 + 1 + 5.
    for (const std::string& block : c.blocks) {
        for (const std::string& p : packets_of(h.send_frame('B', block))) {
            (p[4] == 'A' ? receipts : answers).push_back(p);
        }
    }
    EXPECT_EQ(receipts, c.receipts);
    EXPECT_EQ(answers,
              c.answered ? std::vector<std::string>{"0010FUR0-1"} : std::vector<std::string>{});
}

const std::string kBlock0 = std::string("\x84\x00", 2) + "abc";
const std::string kBlock1 = std::string("\x04\x01", 2) + "def";
const std::string kEnd2 = std::string("\x04\x02", 2);

// Numbering must continue from the previous block: a repeated block is acknowledged again, while a
// skipped number, a different kind, or a sequence that does not begin with block zero gets AN4 and
// no result line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Firmware,
    ::testing::Values(
        FirmwareCase{"InOrder", {kBlock0, kBlock1, kEnd2}, {"0005A", "0005A", "0005A"}, true},
        FirmwareCase{"EmptyImage", {std::string("\x83\x00", 2)}, {"0005A"}, true},
        FirmwareCase{"RepeatedBlockAcknowledgedAgain",
                     {kBlock0, kBlock1, kBlock1, kEnd2},
                     {"0005A", "0005A", "0005A", "0005A"},
                     true},
        FirmwareCase{"SkippedNumberRefused",
                     {kBlock0, std::string("\x04\x02", 2) + "x"},
                     {"0005A", "0007AN4"},
                     false},
        FirmwareCase{"OtherKindRefused",
                     {kBlock0, std::string("\x03\x01", 2) + "x"},
                     {"0005A", "0007AN4"},
                     false},
        FirmwareCase{"LaterBlockWithoutStartRefused", {kBlock1}, {"0007AN4"}, false},
        FirmwareCase{
            "FirstBlockNotNumberZeroRefused", {std::string("\x84\x01", 2)}, {"0007AN4"}, false}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DeviceFirmware, ReportsTheOutcomeItIsToldToGive) {
    DeviceSettings settings = quiet_settings();
    settings.firmware_result = "UR1-0";
    Harness h(settings);
    h.send_frame('B', kBlock0);
    // firmware_bytes counts the three data bytes of the first block; the closing block carries
    // none.
    const std::vector<std::string> out = packets_of(h.send_frame('B', std::string("\x04\x01", 2)));
    EXPECT_EQ(out, (std::vector<std::string>{"0005A", "0010FUR1-0"}));
    EXPECT_EQ(h.device.stats().firmware_bytes, 3u);
}

TEST(DeviceRetries, ResendsAfterTimeoutThreeWritesInAllThenMovesOn) {
    Harness h;
    // The receipt wait is 1000 ms: nothing at 999 ms, a resend at 1000 and again at 2000, then at
    // 3000 the packet is given up and the first G packet goes out.
    const std::string first = h.send_frame('F', "PL");
    ASSERT_EQ(packets_of(first).back(), "0009FTL-6");
    EXPECT_EQ(h.advance(999), "");
    EXPECT_EQ(packets_of(h.advance(1)), (std::vector<std::string>{"0009FTL-6"}));
    EXPECT_EQ(packets_of(h.advance(1000)), (std::vector<std::string>{"0009FTL-6"}));
    const std::vector<std::string> next = packets_of(h.advance(1000));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0][4], 'G');
    EXPECT_EQ(h.device.stats().resends, 2);
    EXPECT_EQ(h.device.stats().packets_given_up, 1);
}

TEST(DeviceRetries, NegativeReceiptResendsAtOnce) {
    Harness h;
    h.send_frame('F', "PL");
    // AN2 from the host causes the resend at once, without the wait.
    EXPECT_EQ(packets_of(h.send("~0007AN2\x7f")), (std::vector<std::string>{"0009FTL-6"}));
}

TEST(DeviceFaults, DropEverySecondReceipt) {
    Harness h;
    Faults faults;
    // The counter starts at the first receipt, so the second DL gets no receipt.
    faults.drop_receipt_every = 2;
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('F', "DL"), kOk);
    EXPECT_EQ(h.send_frame('F', "DL"), "");
    EXPECT_EQ(h.send_frame('F', "DL"), kOk);
    EXPECT_EQ(h.device.stats().receipts_dropped, 1);
}

TEST(DeviceFaults, DelayedReceiptLeavesLater) {
    Harness h;
    Faults faults;
    faults.receipt_delay_ms = 300;
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('F', "DL"), "");
    EXPECT_EQ(h.advance(299), "");
    EXPECT_EQ(h.advance(1), kOk);
}

// Each receipt delay lies in the 50 to 300 ms range, receipts leave in the order they are due, and
// forty trials give more than ten different delays.
TEST(DeviceFaults, RandomReceiptDelaysStayInTheirRangeAndInOrder) {
    Harness h;
    Faults faults;
    faults.receipt_delay_ms = 50;
    faults.receipt_delay_max_ms = 300;
    h.device.set_faults(faults);
    std::uint64_t last_due = 0;
    std::set<std::uint64_t> delays;
    for (int i = 0; i < 40; ++i) {
        const std::uint64_t sent = h.now;
        std::string out = h.send_frame('F', "DL");
        while (out.empty()) {
            out = h.advance(1);
        }
        ASSERT_EQ(out, kOk);
        const std::uint64_t delay = h.now - sent;
        EXPECT_GE(delay, 50u);
        EXPECT_LE(delay, 300u);
        EXPECT_GE(h.now, last_due);
        last_due = h.now;
        delays.insert(delay);
    }
    EXPECT_GT(delays.size(), 10u) << "the delays vary";
}

TEST(DeviceFaults, DuplicatedReceiptGoesOutAgain50msLater) {
    Harness h;
    Faults faults;
    // The second receipt goes out at once and again 50 ms later.
    faults.duplicate_receipt_every = 2;
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('F', "DL"), kOk);
    EXPECT_EQ(h.send_frame('F', "DL"), kOk);
    EXPECT_EQ(h.advance(49), "");
    EXPECT_EQ(h.advance(1), kOk);
    EXPECT_EQ(h.device.stats().receipts_duplicated, 1);
}

TEST(DeviceFaults, LostIncomingPacketIsNeverSeen) {
    Harness h;
    Faults faults;
    faults.lose_incoming_every = 2;
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('F', "DL"), kOk);
    // The second frame is dropped before parsing, so PL gets no receipt and sends no logs.
    EXPECT_EQ(h.send_frame('F', "PL"), "") << "no receipt, no logs";
    EXPECT_EQ(h.advance(2000), "");
    EXPECT_EQ(h.device.stats().packets_lost_in, 1);
}

TEST(DeviceFaults, LostOutgoingPacketIsWrittenAgainAfterTheReceiptWait) {
    Harness h;
    Faults faults;
    faults.lose_outgoing_every = 1;
    h.device.set_faults(faults);
    // The receipt still goes out; only the count packet after it is lost, and it is written again
    // after the 1000 ms receipt wait once the loss is switched off.
    EXPECT_EQ(h.send_frame('F', "PL"), kOk) << "the count packet is lost";
    faults.lose_outgoing_every = 0;
    h.device.set_faults(faults);
    EXPECT_EQ(packets_of(h.advance(1000)), (std::vector<std::string>{"0009FTL-6"}));
    EXPECT_EQ(h.device.stats().packets_lost_out, 1);
}

TEST(DeviceFaults, StrayResultFollowsTheChosenBlock) {
    Harness h;
    Faults faults;
    faults.stray_result_at_block = 1;
    h.device.set_faults(faults);
    h.send_frame('B', kBlock0);
    // With the fault set at block 1, a result line follows block 1's receipt although no closing
    // block was sent.
    EXPECT_EQ(packets_of(h.send_frame('B', kBlock1)),
              (std::vector<std::string>{"0005A", "0010FUR0-1"}));
}

TEST(DeviceFaults, SlowBlockAcknowledgementEveryNthBlock) {
    Harness h;
    Faults faults;
    // Every block number that is a multiple of 1 has its receipt delayed by 400 ms, except block
    // 0.
    faults.slow_ack_every = 1;
    faults.slow_ack_ms = 400;
    h.device.set_faults(faults);
    EXPECT_EQ(h.send_frame('B', kBlock0), kOk) << "block 0 is no multiple";
    EXPECT_EQ(h.send_frame('B', kBlock1), "");
    EXPECT_EQ(h.advance(399), "");
    EXPECT_EQ(h.advance(1), kOk);
}

TEST(DeviceFaults, SilentDeviceNeitherAnswersNorReports) {
    DeviceSettings settings = quiet_settings();
    settings.telemetry_period_ms = 1000;
    Harness h(settings);
    Faults faults;
    faults.silent = true;
    h.device.set_faults(faults);
    // While silent the device neither answers SF nor sends telemetry; once the faults are cleared,
    // answers come back, and only the start of the output is compared because telemetry may follow
    // the receipt.
    EXPECT_EQ(h.send_frame('F', "SF"), "");
    EXPECT_EQ(h.advance(5000), "");
    h.device.set_faults(Faults{});
    EXPECT_EQ(h.send_frame('F', "SF").substr(0, kOk.size()), kOk);
}

struct PacketFaultCase {
    std::string name;
    Faults faults;
    std::string wire;  // the TL answer to "PL" as it goes out
};

class PacketFaults : public ::testing::TestWithParam<PacketFaultCase> {};

TEST_P(PacketFaults, ChangeTheNextPacketOnTheWire) {
    Harness h;
    h.device.set_faults(GetParam().faults);
    EXPECT_EQ(h.send_frame('F', "PL"), kOk + GetParam().wire);
}

// Setting the chosen counter to 1 makes that fault hit the very first packet.
Faults every_packet(int Faults::*member) {
    Faults faults;
    faults.*member = 1;
    return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketFaults,
    ::testing::Values(
        PacketFaultCase{"None", Faults{}, "~0009FTL-6\x7f"},
        PacketFaultCase{"WrongLength", every_packet(&Faults::wrong_length_every), "~0010FTL-6\x7f"},
        PacketFaultCase{"EncryptedMark", every_packet(&Faults::encrypted_mark_every),
                        "~1009FTL-6\x7f"},
        PacketFaultCase{"Corrupt", every_packet(&Faults::corrupt_every), "~0009GTL-6\x7f"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DeviceTelemetry, ReportsEveryLineOncePerPeriod) {
    DeviceSettings settings = quiet_settings();
    settings.telemetry_period_ms = 1000;
    Harness h(settings);
    const std::vector<std::string> first = packets_of(h.advance(0));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][4], 'L');
    // The report holds all eighteen lines from tmt00 to tmt17 and ends in CRLF.
    for (int n = 0; n <= 17; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "+tmt%02d-", n);
        EXPECT_NE(first[0].find(key), std::string::npos) << key;
    }
    EXPECT_NE(first[0].find("+tmt16-1700000000\r\n"), std::string::npos);
    EXPECT_EQ(first[0].substr(first[0].size() - 2), "\r\n");
    h.ack();
    // Once acknowledged, the next report comes exactly one period later, with the clock one second
    // on.
    EXPECT_EQ(h.advance(999), "");
    const std::vector<std::string> second = packets_of(h.advance(1));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].find("+tmt16-1700000001\r\n"), std::string::npos);
}

TEST(DeviceTelemetry, ReadingsWanderAndTheDoorOpensNowAndThen) {
    Telemetry telemetry(7);
    TelemetryContext context;
    const Bytes first = telemetry.payload(context);
    bool door_opened = false;
    bool door_closed = false;
    for (int second = 0; second < 60; ++second) {
        // Over 60 steps the gsm level stays between 35 and 95 and the +tmt07 entry 3 line shows
        // both 1 and 0.
        telemetry.step();
        const Bytes now = telemetry.payload(context);
        const std::string text(now.begin(), now.end());
        door_opened = door_opened || text.find("+tmt07-3.1\r\n") != std::string::npos;
        door_closed = door_closed || text.find("+tmt07-3.0\r\n") != std::string::npos;
        EXPECT_GE(telemetry.gsm_level(), 35);
        EXPECT_LE(telemetry.gsm_level(), 95);
    }
    EXPECT_NE(telemetry.payload(context), first);
    EXPECT_TRUE(door_opened);
    EXPECT_TRUE(door_closed);
}

TEST(DeviceTelemetry, UnacknowledgedReportsDoNotPileUp) {
    DeviceSettings settings = quiet_settings();
    settings.telemetry_period_ms = 1000;
    // With a single try, a report that gets no receipt is not written again, so ten seconds give
    // between five and ten reports.
    settings.send_tries = 1;
    Harness h(settings);
    int reports = 0;
    for (int second = 0; second < 10; ++second) {
        reports += static_cast<int>(packets_of(h.advance(1000)).size());
    }
    EXPECT_LE(reports, 10);
    EXPECT_GE(reports, 5);
}

TEST(DeviceConnection, ClosedLineDropsPendingPacketsAndLogin) {
    Harness h;
    h.send_frame('F', "CF-11");
    // disconnect drops the pending read and the login, and after connect nothing is sent.
    h.device.disconnect();
    EXPECT_EQ(h.advance(2000), "");
    h.device.connect(h.now);
    EXPECT_EQ(h.advance(0), "");
}

}  // namespace
}  // namespace korvan::devsim
