/*
 * Checks that parse_command_line turns korvan-devsim arguments into a CommandLine holding device
 * settings, faults, the workdir and the unplug time, and that bad arguments are refused with one
 * exact message each. The parse helper supplies the program name as argv[0], so each test passes
 * only the options. Parameterized cases pair an argument list with the message expected. Further
 * tests check range and pair syntax, that usage_text names every option for both systems, and that
 * the man page keeps up with the help.
 */
#include "devsim/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/files.h"

namespace korvan::devsim {
namespace {

// Takes args by value so the program name can be put in front without touching the caller's list;
// argc then counts that inserted name too.
bool parse(std::vector<const char*> args, CommandLine& line, std::string& error) {
    args.insert(args.begin(), "korvan-devsim");
    return parse_command_line(static_cast<int>(args.size()), args.data(), line, error);
}

// Passes nearly every option once, including --telemetry-ms 0 and an empty --firmware-result, to
// show that a zero and an empty text are taken as values and not as missing ones.
TEST(DevsimOptions, SetsDeviceSettingsAndFaults) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse({"--password",
                       "abcdef",
                       "--type",
                       "n2008",
                       "--no-login",
                       "--telemetry-ms",
                       "0",
                       "--drop-receipts",
                       "3",
                       "--delay-receipts",
                       "250",
                       "--silent",
                       "--corrupt",
                       "5",
                       "--wrong-length",
                       "6",
                       "--encrypted-mark",
                       "7",
                       "--refuse-password",
                       "--unplug-after",
                       "9",
                       "--keep-value",
                       "zona2",
                       "--firmware-result",
                       "",
                       "--workdir",
                       "/w"},
                      line, error))
        << error;
    EXPECT_EQ(line.sim.device.password, "abcdef");
    EXPECT_EQ(line.sim.device.type, "n2008");
    // --no-login takes no value; it only clears require_login.
    EXPECT_FALSE(line.sim.device.require_login);
    EXPECT_EQ(line.sim.device.telemetry_period_ms, 0u);
    EXPECT_EQ(line.sim.device.firmware_result, "");
    EXPECT_EQ(line.workdir, "/w");
    const Faults& f = line.sim.faults;
    // Fault options that take a count land in the *_every fields, e.g. --drop-receipts 3 gives
    // drop_receipt_every 3.
    EXPECT_EQ(f.drop_receipt_every, 3);
    EXPECT_EQ(f.receipt_delay_ms, 250u);
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.corrupt_every, 5);
    EXPECT_EQ(f.wrong_length_every, 6);
    EXPECT_EQ(f.encrypted_mark_every, 7);
    EXPECT_TRUE(f.refuse_password);
    EXPECT_EQ(f.keep_value_of, "zona2");
    // --unplug-after is kept on the CommandLine itself, not inside sim.
    EXPECT_EQ(line.unplug_after_s, 9u);
}

// One refused argument list, the gtest name of its case, and the exact error text parse must
// leave.
struct BadCase {
    std::string name;
    std::vector<const char*> args;
    std::string error;
};

class DevsimBadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(DevsimBadOptions, AreRefusedWithAReason) {
    CommandLine line;
    std::string error;
    // Only the result and the message are checked; whatever the failed parse left in line is
    // ignored.
    EXPECT_FALSE(parse(GetParam().args, line, error));
    EXPECT_EQ(error, GetParam().error);
}

// The last argument names each instance by BadCase::name, e.g. .../NotANumber. Text options say
// "needs a value" and number options "needs a number"; "12x" and "-1" both count as not a number,
// while 0 for --tries gets the "above 0" message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevsimBadOptions,
    ::testing::Values(BadCase{"Unknown", {"--bogus"}, "unknown option --bogus"},
                      BadCase{"MissingText", {"--password"}, "--password needs a value"},
                      BadCase{"MissingNumber", {"--corrupt"}, "--corrupt needs a number"},
                      BadCase{"NotANumber", {"--seed", "12x"}, "--seed needs a number"},
                      BadCase{
                          "Negative", {"--drop-receipts", "-1"}, "--drop-receipts needs a number"},
                      BadCase{"ZeroTries", {"--tries", "0"}, "--tries needs a number above 0"}),
    [](const auto& param_info) { return param_info.param.name; });

// --delay-receipts also takes MIN-MAX: 50-300 puts 50 in receipt_delay_ms and 300 in
// receipt_delay_max_ms. --slow-block-ack N:MS splits 16:400 into slow_ack_every 16 and slow_ack_ms
// 400.
TEST(DevsimOptions, SetsTheExchangeFaults) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        parse({"--delay-receipts", "50-300", "--duplicate-receipts", "4", "--lose-incoming", "5",
               "--lose-outgoing", "6", "--stray-result-at", "10", "--slow-block-ack", "16:400"},
              line, error))
        << error;
    const Faults& f = line.sim.faults;
    EXPECT_EQ(f.receipt_delay_ms, 50u);
    EXPECT_EQ(f.receipt_delay_max_ms, 300u);
    EXPECT_EQ(f.duplicate_receipt_every, 4);
    EXPECT_EQ(f.lose_incoming_every, 5);
    EXPECT_EQ(f.lose_outgoing_every, 6);
    EXPECT_EQ(f.stray_result_at_block, 10);
    EXPECT_EQ(f.slow_ack_every, 16);
    EXPECT_EQ(f.slow_ack_ms, 400u);
    // Refused ranges: min above max (300-50), a missing max, no digits, and a leading dash with no
    // min. All four share one message.
    for (const char* bad : {"300-50", "50-", "x", "-5"}) {
        EXPECT_FALSE(parse({"--delay-receipts", bad}, line, error)) << bad;
        EXPECT_EQ(error, "--delay-receipts needs MS or MIN-MAX");
    }
    // A count without its :MS half is refused.
    EXPECT_FALSE(parse({"--slow-block-ack", "16"}, line, error));
    EXPECT_EQ(error, "--slow-block-ack needs N:MS");
}

TEST(DevsimOptions, ClockTakesTimesPast2038) {
    CommandLine line;
    std::string error;
    // 4102444800 is above 2^31 − 1, so clock_start must hold more than a signed 32-bit value for
    // this to parse and compare equal.
    ASSERT_TRUE(parse({"--clock", "4102444800"}, line, error)) << error;
    EXPECT_EQ(line.sim.device.clock_start, 4102444800u);
    // Zero is refused with the same above-0 message as --tries.
    EXPECT_FALSE(parse({"--clock", "0"}, line, error));
    EXPECT_EQ(error, "--clock needs a number above 0");
}

// Both renderings of usage_text must name every listed option. The list has to grow with each new
// option, since nothing here derives it from the parser.
TEST(DevsimOptions, UsageNamesEveryOption) {
    for (const bool windows : {false, true}) {
        const std::string usage = usage_text(windows);
        for (const char* option : {"--password",
                                   "--type",
                                   "--template",
                                   "--workdir",
                                   "--ident",
                                   "--module-version",
                                   "--firmware-result",
                                   "--no-login",
                                   "--telemetry-ms",
                                   "--receipt-timeout-ms",
                                   "--tries",
                                   "--seed",
                                   "--clock",
                                   "--drop-receipts",
                                   "--delay-receipts",
                                   "--silent",
                                   "--corrupt",
                                   "--wrong-length",
                                   "--encrypted-mark",
                                   "--refuse-password",
                                   "--unplug-after",
                                   "--keep-value",
                                   "--duplicate-receipts",
                                   "--lose-incoming",
                                   "--lose-outgoing",
                                   "--stray-result-at",
                                   "--slow-block-ack",
                                   "--help"}) {
            EXPECT_NE(usage.find(option), std::string::npos) << option;
        }
    }
}

// Each system's help tells how the stand-in is reached and ended there, and
// where it finds its files.
TEST(DevsimOptions, UsageTellsEachSystemItsOwnWay) {
    // Each entry in present must occur in that system's usage and each entry in absent must not,
    // so text meant for one system cannot show up in the other's help.
    struct Case {
        bool windows;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {false, {"pseudo-terminal", "SIGTERM", "../share/korvan"}, {"pipe", "Ctrl+C", ".exe"}},
        {true,
         {"named pipe", "\\\\.\\pipe\\korvan-line-", "Ctrl+C", "korvan-devsim.exe"},
         {"pseudo-terminal", "SIGTERM", "SIGINT", "share/korvan"}},
    };
    for (const Case& c : cases) {
        const std::string usage = usage_text(c.windows);
        for (const std::string& part : c.present) {
            EXPECT_NE(usage.find(part), std::string::npos) << c.windows << ": " << part;
        }
        for (const std::string& part : c.absent) {
            EXPECT_EQ(usage.find(part), std::string::npos) << c.windows << ": " << part;
        }
    }
}

// The man page must not fall behind --help (roff writes a dash as "\-").
TEST(DevsimOptions, ManPageNamesEveryOptionOfTheHelp) {
    std::string page;
    ASSERT_TRUE(
        read_whole_file(std::string(KORVAN_SOURCE_DIR) + "/packaging/korvan-devsim.1", page));
    // Turns each roff \- back into a plain dash, so option names can be searched for exactly as
    // --help writes them.
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const std::string help = usage_text(false);
    // Matches every --name in the help, including any in examples; each one must occur somewhere
    // in the page.
    const std::regex name(R"(--[a-z-]+)");
    int found = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), name);
         it != std::sregex_iterator(); ++it, ++found) {
        EXPECT_NE(page.find(it->str()), std::string::npos) << it->str();
    }
    // At least 20 matches keeps a help text or regex that finds almost nothing from passing with
    // no real check.
    EXPECT_GE(found, 20);
}

}  // namespace
}  // namespace korvan::devsim
