/*
 * Tests the command-line parser and the help text. parse_run_options runs on argument lists with a
 * program name put in front, and its defaults, both option spellings and its refusals are checked
 * field by field. usage_text is rendered for every pairing of the two UsageFor flags, where the
 * first flag is Windows and the second is the window. Each text is searched for option names, for
 * phrases its build must or must not mention, and for lines of 80 columns or more. A last test
 * reads the packaged man page and requires every option and KORVAN_ variable named in one help
 * text to appear there.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/files.h"

namespace korvan {
namespace {

// Puts a program name in as argv[0] so callers list only the options; args is taken by value, so
// the caller's list stays as it was.
bool parse(std::vector<const char*> args, RunOptions& options, std::string& error) {
    args.insert(args.begin(), "korvan");
    return parse_run_options(static_cast<int>(args.size()), args.data(), options, error);
}

// With no arguments parsing succeeds and keeps the defaults: headless off, browser allowed, an
// idle timeout of 15 and no ports.
TEST(RunOptions, DefaultsWithoutArguments) {
    RunOptions options;
    std::string error;
    ASSERT_TRUE(parse({}, options, error));
    EXPECT_FALSE(options.headless);
    EXPECT_FALSE(options.no_browser);
    EXPECT_EQ(options.idle_timeout, 15);
    EXPECT_TRUE(options.ports.empty());
}

TEST(RunOptions, EveryOptionInBothSpellings) {
    RunOptions options;
    std::string error;
    // Mixes the separate-value form (--idle-timeout 30, --port /dev/pts/4) with the joined form
    // (--workdir=/tmp, --port=/dev/ttyACM0); the two --port values pile up in order rather than
    // the second replacing the first.
    ASSERT_TRUE(parse({"--headless", "--no-browser", "--journal", "--demo", "--idle-timeout", "30",
                       "--workdir=/tmp", "--port", "/dev/pts/4", "--port=/dev/ttyACM0"},
                      options, error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.no_browser);
    EXPECT_TRUE(options.journal);
    EXPECT_TRUE(options.demo);
    EXPECT_EQ(options.idle_timeout, 30);
    EXPECT_EQ(options.workdir, "/tmp");
    EXPECT_EQ(options.ports, (std::vector<std::string>{"/dev/pts/4", "/dev/ttyACM0"}));
}

TEST(RunOptions, RejectsWhatItCannotUse) {
    // Each list must fail with a message: a timeout with no value, a zero timeout, a non-numeric
    // one, a negative one in the joined form, --port with no path, an unknown option, and a bare
    // word.
    const std::vector<std::vector<const char*>> bad = {{"--idle-timeout"},
                                                       {"--idle-timeout", "0"},
                                                       {"--idle-timeout", "ten"},
                                                       {"--idle-timeout=-5"},
                                                       {"--port"},
                                                       {"--frobnicate"},
                                                       {"extra"}};
    for (const auto& args : bad) {
        RunOptions options;
        std::string error;
        // args[0] names the failing case in the test output; every list here has at least one
        // element.
        EXPECT_FALSE(parse(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// Every build the program is made in: Linux with and without the window,
// Windows with and without it.
const std::vector<UsageFor> kBuilds = {{false, true}, {false, false}, {true, false}, {true, true}};

TEST(RunOptions, HelpNamesEveryOption) {
    for (const UsageFor& build : kBuilds) {
        const std::string text = usage_text(build);
        // KORVAN_PORTS is searched for like an option, so every build's help must name that
        // variable.
        for (const char* name : {"--headless", "--no-browser", "--idle-timeout", "--workdir",
                                 "--port", "--demo", "--journal", "--help", "KORVAN_PORTS"}) {
            // Streaming build.windows shows which system's text lacked the name.
            EXPECT_NE(text.find(name), std::string::npos) << name << build.windows;
        }
    }
}

// Each system's help promises only what that build has: no tray without the
// window, no installed Linux folders or drive tree on Windows.
TEST(RunOptions, HelpTellsEachBuildOnlyWhatItHas) {
    struct Case {
        const char* name;
        UsageFor build;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"Linux with the window",
         {false, true},
         {"tray icon", "no display", "/usr/share/korvan", "KORVAN_DRIVES_ROOT", "--port PATH"},
         {"korvan.exe", "COM", "this build has no debug window", "Ctrl+C"}},
        {"Linux without the window",
         {false, false},
         {"this build has no debug window", "/usr/share/korvan", "KORVAN_DRIVES_ROOT"},
         {"tray", "korvan.exe"}},
        {"Windows without the window",
         {true, false},
         {"this build has no debug window", "the folder of korvan.exe", "COM7", "Ctrl+C",
          "\\\\.\\pipe\\", "(COM) port"},
         {"tray", "display", "share/korvan", "/usr", "KORVAN_DRIVES_ROOT", "sys/", "mounts",
          "--port PATH"}},
        {"Windows with the window",
         {true, true},
         {"run without the debug window and tray icon\n", "the folder of korvan.exe",
          "tray icon's menu"},
         {"display", "share/korvan", "KORVAN_DRIVES_ROOT", "this build has no", "Ctrl+C",
          "console window"}},
    };
    for (const Case& c : cases) {
        const std::string text = usage_text(c.build);
        for (const std::string& part : c.present) {
            EXPECT_NE(text.find(part), std::string::npos) << c.name << ": " << part;
        }
        for (const std::string& part : c.absent) {
            EXPECT_EQ(text.find(part), std::string::npos) << c.name << ": " << part;
        }
        // Every line fits a console 80 columns wide without wrapping.
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos;
             start = end + 1, end = text.find('\n', start)) {
            EXPECT_LT(end - start, 80U) << c.name << ": " << text.substr(start, end - start);
        }
    }
}

// The man page must not fall behind --help: every option and variable of the
// one is in the other (roff writes a dash as "\-").
TEST(RunOptions, ManPageNamesEveryOptionOfTheHelp) {
    std::string page;
    // ASSERT stops the test here if packaging/korvan.1 under KORVAN_SOURCE_DIR cannot be read,
    // rather than letting every search below fail.
    ASSERT_TRUE(read_whole_file(std::string(KORVAN_SOURCE_DIR) + "/packaging/korvan.1", page));
    // Turns each roff \- back into a plain dash, so that \-\-port in the page matches --port.
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    // Only the Linux help with the window supplies the names, so options shown only in other
    // builds are not checked here.
    const std::string help = usage_text(UsageFor{false, true});
    // The dash inside the class lets a name like --idle-timeout match whole instead of stopping at
    // --idle.
    const std::regex name(R"(--[a-z-]+|KORVAN_[A-Z_]+)");
    int found = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), name);
         it != std::sregex_iterator(); ++it, ++found) {
        EXPECT_NE(page.find(it->str()), std::string::npos) << it->str();
    }
    // At least eight names must match, so a help text or regex that matched nothing cannot pass
    // without checking anything.
    EXPECT_GE(found, 8);
}

}  // namespace
}  // namespace korvan
