// Whole flows of the web page against a running korvan and a stand-in device:
// choosing the port, login, configuration read and write, configuration files
// (plain and encrypted), events, logs, firmware and a device pulled mid-session.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "config/cipher.h"
#include "config/product_data.h"
#include "core/files.h"
#include "e2e/device_flow.h"
#include "platform/codepage.h"

namespace korvan::test::e2e {
namespace {

// The configuration-state answer with no entries.
constexpr std::string_view kNoEntries = R"({"result":{"config":[ ]}})";

// Builds the JSON text korvan gives for one configuration entry: the key, then each subvalue
// numbered from 1 in the given order, with no blanks and no escaping of the values. For example,
// entry("zona5", {"1","1","5"}) gives
// {"key":"zona5","subvalues":[{"value":"1","index":1},{"value":"1","index":2},{"value":"5","index":3}]}.
std::string entry(const std::string& key, const std::vector<std::string>& subvalues) {
    std::string text = R"({"key":")" + key + R"(","subvalues":[)";
    for (std::size_t i = 0; i < subvalues.size(); ++i) {
        // Only the first subvalue has no leading comma. The JSON index is the vector position plus
        // one.
        text += (i == 0 ? "" : ",") + std::string(R"({"value":")") + subvalues[i] +
                R"(","index":)" + std::to_string(i + 1) + "}";
    }
    return text + "]}";
}

// Replaces only the first occurrence of `from`. If `from` is missing, this records a non-fatal
// failure naming it and returns the text unchanged, so the test goes on and later comparisons show
// the effect.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(DeviceFlow, ChoosingThePortBringsTheDeviceTelemetry) {
    // Before any port is chosen, command 32 answers the port error.
    ASSERT_NO_FATAL_FAILURE(start_with_program({}));
    EXPECT_EQ(api("cmd=32"), kPortError);

    EXPECT_EQ(api("cmd=11"), kOk);
    std::string report = status();
    EXPECT_EQ(json_text(report, "status"), "1");
    EXPECT_NE(report.find("\"com\":[\"" + port_ + "\"]"), std::string::npos) << report;

    // An empty port name gets an empty body, while a path that names no port gets the port error.
    EXPECT_EQ(api("cmd=11&com="), "");
    EXPECT_EQ(api("cmd=11&com=/dev/no-such-korvan-port"), kPortError);

    // choose_port returns the status report once the device is heard, carrying the telemetry
    // fields checked below.
    report = choose_port();
    EXPECT_EQ(json_text(report, "devtype"), "N2016") << report;
    EXPECT_EQ(json_text(report, "status"), "2") << "answers, not logged in";
    EXPECT_EQ(json_text(report, "sim"), "1");
    // The device's Windows-1251 text reaches the page as UTF-8.
    EXPECT_EQ(json_text(report, "power_ext"), "Сеть");
    // Each partition is reported with its number N and state S, in number order.
    EXPECT_NE(report.find(R"("part":[{"N":"1","S":"0"},{"N":"2","S":"0"}])"), std::string::npos);

    // Letting the port go: back to the port choice, the port free to pick again
    // once the kept list has been listed afresh.
    EXPECT_EQ(api("cmd=11"), kOk);
    // Right after the release the report shows status 1 with no device type. The ports list can
    // still lack the port until korvan lists the ports again, hence the wait below.
    report = status();
    EXPECT_EQ(json_text(report, "status"), "1");
    EXPECT_EQ(json_text(report, "devtype"), "");
    const std::string listed = "\"com\":[\"" + port_ + "\"]";
    report = korvan_->wait_status(
        [&](const std::string& r) { return r.find(listed) != std::string::npos; });
    EXPECT_NE(report.find(listed), std::string::npos) << report;
}

TEST_F(DeviceFlow, SwitchingToAnotherDeviceStartsAfresh) {
    DeviceSim other({"--no-login", "--type", "N2008", "--ident", "BETA0002"});
    ASSERT_FALSE(other.port().empty());
    ASSERT_NO_FATAL_FAILURE(
        start_with_program({"--no-login", "--ident", "ALPHA0001"}, {}, {other.port()}));
    // The ident set as ALPHA0001 reaches the page in lower case.
    EXPECT_EQ(json_text(choose_port(), "ident"), "alpha0001");
    // Reading the configuration puts the first device's entries in korvan's model. The td check
    // below shows they are there before the switch.
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    EXPECT_EQ(api("configstate=td"), R"({"result":{"config":[ )" + entry("td", {"N2016"}) + "]}}");

    // Choosing a different port while one is held is accepted at once, without releasing the first
    // port through a separate command 11.
    EXPECT_EQ(api("cmd=11&com=" + other.port()), kOk);
    const std::string report = wait_for("devtype", "N2008");
    EXPECT_EQ(json_text(report, "devtype"), "N2008") << report;
    EXPECT_EQ(json_text(report, "ident"), "beta0002");
    // Nothing of the first device is kept; the new one's type is known from telemetry.
    EXPECT_EQ(api("configstate="), R"({"result":{"config":[ )" + entry("td", {"N2008"}) + "]}}");
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    EXPECT_EQ(api("configstate=td"), R"({"result":{"config":[ )" + entry("td", {"N2008"}) + "]}}");
    EXPECT_EQ(other.stop(), 0);
}

TEST_F(DeviceFlow, PortHeldByAnotherProgramIsRefusedAndNotOffered) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    // The second korvan gets its own runtime folder and the same port in its list. The only thing
    // that differs is that the first program already holds the port.
    TempDir other_runtime;
    Korvan other({port_}, other_runtime.path());
    ASSERT_NE(other.http_port(), 0);
    EXPECT_EQ(other.api("cmd=11&com=" + port_), kPortError);
    EXPECT_EQ(other.api("cmd=11"), kOk);
    const std::string report = other.status();
    EXPECT_EQ(json_text(report, "status"), "1");
    // The held port is left out of the second program's list entirely, so the list is empty.
    EXPECT_NE(report.find("\"com\":[]"), std::string::npos) << report;
    // The second program must exit cleanly before the first is checked again.
    EXPECT_EQ(other.exit(), 0);
    // The first program keeps its device.
    EXPECT_EQ(json_text(status(), "devtype"), "N2016");
}

TEST_F(DeviceFlow, LoginTakesTheDevicePasswordAndRefusesAWrongOne) {
    // The simulator demands this password, so logging in needs it.
    ASSERT_NO_FATAL_FAILURE(start_with_simulator("k0rvan-7"));
    choose_port();
    // A wrong password answers an error, keeps the link at status 2 (answering, not logged in) and
    // never logs the simulator in.
    EXPECT_EQ(login("123456"), kError);
    EXPECT_EQ(json_text(status(), "status"), "2");
    EXPECT_FALSE(simulator_->logged_in());

    EXPECT_EQ(login("k0rvan-7"), kOk);
    EXPECT_TRUE(simulator_->logged_in());
    // Status 3 is the logged-in state, and the report can lag the login answer, so the test waits
    // for it.
    EXPECT_EQ(json_text(wait_for("status", "3"), "status"), "3");
    // Once logged in, a new login query answers at once.
    EXPECT_EQ(api("cmd=12&pass=k0rvan-7&continue"), kOk);
}

TEST_F(DeviceFlow, LoginGivesUpOnTheTwelfthPollWhenTheDeviceNeverAnswers) {
    // The device is heard (telemetry) but its answers to the login never arrive.
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--refuse-password", "--drop-receipts", "1"}));
    choose_port();
    // login counts the queries it sent into `polls` before it got a final answer.
    int polls = 0;
    EXPECT_EQ(login("123456", 20ms, &polls), kError);
    EXPECT_EQ(polls, 12) << "eleven polls answer continue, the twelfth error";
}

TEST_F(DeviceFlow, ProgramStandInTakesItsPasswordOption) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--password", "k0rvan-7"}));
    choose_port();
    EXPECT_EQ(login("k0rvan-7"), kOk);
    EXPECT_EQ(json_text(wait_for("status", "3"), "status"), "3");
}

TEST_F(DeviceFlow, ConfigurationIsReadChangedWrittenAndReadBackFromTheDevice) {
    ASSERT_NO_FATAL_FAILURE(start_with_simulator("123456"));
    choose_port();
    ASSERT_EQ(login("123456"), kOk);

    // read_configuration returns the status report once the read has ended. "update":true there
    // means that changed entries wait to be fetched.
    std::string report = read_configuration();
    ASSERT_NE(report.find("\"update\":true"), std::string::npos) << report;
    EXPECT_EQ(json_text(report, "status"), "3");

    // updatestatus hands over the entries changed since the last fetch and then forgets them. The
    // second call gets an empty list, and the report's update flag turns false.
    const std::string changes = api("updatestatus");
    EXPECT_EQ(changes.rfind("{\"result\":[ ", 0), 0u) << changes;
    EXPECT_NE(changes.find(entry("zona1", {"1", "1", "10"})), std::string::npos) << changes;
    EXPECT_EQ(api("updatestatus"), R"({"result":[ ]})") << "the changes were fetched";
    EXPECT_NE(status().find("\"update\":false"), std::string::npos);

    const std::string all = api("configstate=");
    EXPECT_EQ(all.rfind("{\"result\":{\"config\":[ {", 0), 0u) << all;
    // The device folds zona3..zona16 into one range line; every zone comes back.
    EXPECT_NE(all.find(entry("zona16", {"0", "1", "0"})), std::string::npos) << all;
    EXPECT_NE(all.find(entry("ua1", {"2", "79001234567", "1"})), std::string::npos) << all;
    EXPECT_NE(all.find(entry("td", {"N2016"})), std::string::npos) << all;
    // Keys are sorted by their number, not as text, where zona10 would come before zona2.
    EXPECT_LT(all.find("\"zona2\""), all.find("\"zona10\"")) << "numbered keys in number order";

    // A configstate filter matches keys by prefix, so zona1 also takes zona10 to zona16: 1 + 7 = 8
    // entries and no others.
    const std::string zones = api("configstate=zona1");
    EXPECT_EQ(count_of(zones, "{\"key\":\"zona1"), 8u) << zones;  // zona1, zona10..zona16
    EXPECT_EQ(count_of(zones, "{\"key\":"), 8u) << zones;

    const std::string site = "Склад №7";
    // configset changes only korvan's model. Nothing reaches the device until command 31 writes
    // the model.
    const HttpReply set = korvan_->post(
        "/tuning/device?id=-1&configset",
        R"({"config":[)" + entry("zona5", {"1", "1", "5"}) + "," + entry("ws", {site}) + "]}");
    // The site name goes in as UTF-8 in the JSON and must be accepted with its non-ASCII
    // characters.
    EXPECT_EQ(set.body, kOk);
    EXPECT_NE(api("configstate=zona5").find(entry("zona5", {"1", "1", "5"})), std::string::npos);

    // Command 31 writes the model to the device. Status 5 lasts while the write runs, and the link
    // must come back to status 3.
    EXPECT_EQ(api("cmd=31"), kOk);
    report =
        korvan_->wait_status([](const std::string& r) { return json_text(r, "status") != "5"; });
    EXPECT_EQ(json_text(report, "status"), "3");
    // The device holds the new values once it has taken the closing line.
    std::string zona5;
    std::string ws;
    // The simulator's store is polled every 50 ms up to kDeadline, because the write can end
    // before the device has applied it.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while ((zona5 != "1.1.5" || ws != platform::utf8_to_cp1251(site)) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        // The device keeps a value as its subvalues joined with dots, and keeps texts in
        // Windows-1251, hence the conversion of `site`.
        simulator_->config_value("zona5", zona5);
        simulator_->config_value("ws", ws);
    }
    EXPECT_EQ(zona5, "1.1.5");
    EXPECT_EQ(ws, platform::utf8_to_cp1251(site));

    // Read back from the device: the model is emptied first, so these values
    // can only have come from the device.
    report = read_configuration();
    ASSERT_NE(report.find("\"update\":true"), std::string::npos) << report;
    // The UTF-8 text written earlier comes back as the same UTF-8 after the round trip through the
    // device's Windows-1251.
    EXPECT_EQ(api("configstate=zona5"),
              R"({"result":{"config":[ )" + entry("zona5", {"1", "1", "5"}) + "]}}");
    EXPECT_EQ(api("configstate=ws"), R"({"result":{"config":[ )" + entry("ws", {site}) + "]}}");
    // zona6 was never set, so it still holds the template's 0.1.0.
    EXPECT_NE(api("configstate=zona6").find(entry("zona6", {"0", "1", "0"})), std::string::npos);
}

TEST_F(DeviceFlow, LargeConfigurationGoesThroughTheDeviceWhole) {
    // 400 distinct parameters with Windows-1251 texts and a run of 50 equal ones
    // the device folds into one range line.
    // (No blanks: loading a file drops the blanks of ordinary values.)
    const std::string zone = platform::utf8_to_cp1251("Зона");
    // The device template is one header line, then one line per parameter, "key-value" with
    // subvalues split by dots, ending in CR LF.
    std::string device_template = "Tolvian-Conf.Marnel5.alt.core\r\nfe\r\ntd-N2016\r\n";
    // For example, i = 12 gives "prm12-12." then "Зона12" in Windows-1251: two subvalues, "12" and
    // "Зона12".
    for (int i = 1; i <= 400; ++i) {
        device_template += "prm" + std::to_string(i) + "-" + std::to_string(i) + "." + zone +
                           std::to_string(i) + "\r\n";
    }
    // zz1 to zz50 all hold 7, the run of equal values the device sends as one range line.
    for (int i = 1; i <= 50; ++i) {
        device_template += "zz" + std::to_string(i) + "-7\r\n";
    }
    TempDir folder;
    folder.write("big.ini", device_template);
    ASSERT_NO_FATAL_FAILURE(
        start_with_program({"--no-login", "--template", folder.path() + "/big.ini"}));
    choose_port();
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    // All 400 prm entries and all 50 zz entries must come through, the range line unfolded.
    EXPECT_EQ(count_of(api("configstate=prm"), "{\"key\":"), 400u);
    EXPECT_EQ(count_of(api("configstate=zz"), "{\"key\":"), 50u);
    EXPECT_NE(api("configstate=prm400").find(entry("prm400", {"400", "Зона400"})),
              std::string::npos);
    EXPECT_NE(api("configstate=zz50").find(entry("zz50", {"7"})), std::string::npos);

    // The whole file, changed everywhere, loaded and written back in one go.
    std::string file = korvan_->post("/tuning/device?id=-1&cmd=2", "").body;
    // Only the first byte of each match is overwritten, and that byte no longer matches, so
    // resuming the search one byte on finds the next occurrence and never the same one.
    for (std::size_t at = file.find(zone); at != std::string::npos; at = file.find(zone, at + 1)) {
        file[at] = '\xC4';  // "Зона" becomes "Дона"
    }
    // Command 4 loads the whole edited file into the model. Command 31 then writes all of it to
    // the device in one pass.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=4", browser_text(file)).body, kOk);
    EXPECT_EQ(api("cmd=31"), kOk);
    EXPECT_EQ(json_text(korvan_->wait_status(
                            [](const std::string& r) { return json_text(r, "status") != "5"; }),
                        "status"),
              "3");

    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    // After a fresh read from the device, the downloaded file must equal the edited one byte for
    // byte, so every changed text went through.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=2", "").body, file)
        << "read back from the device, the configuration saves to the same file";
    EXPECT_NE(api("configstate=prm1").find(entry("prm1", {"1", "Дона1"})), std::string::npos);
}

TEST_F(DeviceFlow, ConfigurationFilesAreDownloadedAndUploadedBack) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);

    // The download answers 200 and names the attachment config.ini in the reply head.
    const HttpReply file = korvan_->post("/tuning/device?id=-1&cmd=2", "");
    EXPECT_EQ(file.code, 200);
    EXPECT_NE(file.head.find("filename=config.ini"), std::string::npos) << file.head;
    EXPECT_EQ(file.body.rfind("Tolvian-Conf.Marnel5.alt.core", 0), 0u) << file.body;
    // Each checked line sits between CR LF pairs, so the find cannot match part of a longer key
    // such as zona10.
    for (const char* line : {"\r\nfe\r\n", "\r\ntd-N2016\r\n", "\r\nzona1-1.1.10\r\n",
                             "\r\nzona16-0.1.0\r\n", "\r\nua1-!79001234567.1\r\n"}) {
        EXPECT_NE(file.body.find(line), std::string::npos) << line << " in " << file.body;
    }

    // Command 3 downloads a template. It starts with a different first line and keeps the zone
    // settings, but leaves out td and the ua telephone lines.
    const HttpReply templ = korvan_->post("/tuning/device?id=-1&cmd=3", "");
    EXPECT_NE(templ.head.find("filename=config.ini"), std::string::npos);
    EXPECT_EQ(templ.body.rfind("Tolvian-Template.Marnel5.alt.core\r\n", 0), 0u) << templ.body;
    EXPECT_NE(templ.body.find("\r\nzona1-1.1.10\r\n"), std::string::npos);
    EXPECT_EQ(templ.body.find("\r\ntd-"), std::string::npos) << "no device-specific lines";
    EXPECT_EQ(templ.body.find("\r\nua1-"), std::string::npos) << "no telephone numbers";

    // Replace: the configuration file, edited, goes back as the browser sends it.
    const std::string site = platform::utf8_to_cp1251("Объект №5 «Север»");
    // replaced fails the test if the download lacks the line being edited, so the edits below are
    // sure to have happened.
    std::string edited = replaced(file.body, "\r\nzona2-1.1.0\r\n", "\r\nzona2-0.1.7\r\n");
    edited = replaced(edited, "\r\nws-Example site\r\n", "\r\nws-" + site + "\r\n");
    // Loading a file replaces the model's values. The page then shows the new zona2 and the site
    // name back in UTF-8.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=4", browser_text(edited)).body, kOk);
    EXPECT_EQ(api("configstate=zona2"),
              R"({"result":{"config":[ )" + entry("zona2", {"0", "1", "7"}) + "]}}");
    EXPECT_NE(api("configstate=ws").find(entry("ws", {"Объект №5 «Север»"})), std::string::npos);
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=2", "").body, edited)
        << "a file loaded and saved again comes back byte for byte";

    // Merge: only the parameters the device type knows, never its type.
    const std::string merged =
        "Tolvian-Template.Marnel5.alt.core\r\nzona3-1.1.3\r\ntd-C1002\r\nnokey9-1\r\n";
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=6", browser_text(merged)).body, kOk);
    EXPECT_NE(api("configstate=zona3").find(entry("zona3", {"1", "1", "3"})), std::string::npos);
    EXPECT_NE(api("configstate=zona2").find(entry("zona2", {"0", "1", "7"})), std::string::npos);
    EXPECT_EQ(api("configstate=td"), R"({"result":{"config":[ )" + entry("td", {"N2016"}) + "]}}");
    // A filter that matches no key gives the empty config list.
    EXPECT_EQ(api("configstate=nokey"), kNoEntries);
}

TEST_F(DeviceFlow, RestartedDeviceIsPickedUpAgain) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    // Command 21 asks the device to restart.
    EXPECT_EQ(api("cmd=21"), kOk);
    // Korvan lets the port go once the device has taken the command.
    std::string report = wait_for("status", "1");
    EXPECT_EQ(json_text(report, "status"), "1") << report;
    // After the release, the port is offered again only once korvan has listed the ports afresh.
    const std::string listed = "\"com\":[\"" + port_ + "\"]";
    report = korvan_->wait_status(
        [&](const std::string& r) { return r.find(listed) != std::string::npos; });
    EXPECT_NE(report.find(listed), std::string::npos) << report;

    // Back after its restart, with the restart in its event journal.
    EXPECT_EQ(json_text(choose_port(), "devtype"), "N2016");
    // Command 91 reads the event journal. rmsg turns 2 when the read has ended.
    EXPECT_EQ(api("cmd=91"), kOk);
    EXPECT_EQ(json_text(wait_for("rmsg", "2"), "rmsg"), "2");
    const std::string events = api("getmessage");
    EXPECT_EQ(count_of(events, "\"event\":\""), 21u) << events;
    // The last {"date": begins the newest event, which must be the restart's E305.
    const std::size_t last = events.rfind("{\"date\":");
    EXPECT_EQ(json_text(events.substr(last), "event"), "E305") << events;
}

TEST_F(DeviceFlow, FactoryResetBringsBackTheStartingConfiguration) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    // zona5 is changed and written so that the factory reset has something to undo.
    EXPECT_EQ(korvan_
                  ->post("/tuning/device?id=-1&configset",
                         R"({"config":[)" + entry("zona5", {"1", "1", "5"}) + "]}")
                  .body,
              kOk);
    EXPECT_EQ(api("cmd=31"), kOk);
    // The write has ended once the status leaves 5. The read that follows then proves the device
    // holds 1.1.5.
    korvan_->wait_status([](const std::string& r) { return json_text(r, "status") != "5"; });
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    ASSERT_EQ(api("configstate=zona5"),
              R"({"result":{"config":[ )" + entry("zona5", {"1", "1", "5"}) + "]}}");

    // Command 22 resets the device to factory settings. As with a restart, korvan goes back to the
    // port choice.
    EXPECT_EQ(api("cmd=22"), kOk);
    EXPECT_EQ(json_text(wait_for("status", "1"), "status"), "1");
    EXPECT_EQ(json_text(choose_port(), "devtype"), "N2016");
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    // zona5 is back at the template's 0.1.0.
    EXPECT_EQ(api("configstate=zona5"),
              R"({"result":{"config":[ )" + entry("zona5", {"0", "1", "0"}) + "]}}");
}

TEST_F(DeviceFlow, NewDevicePasswordTakesEffectForTheNextLogin) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({}));
    choose_port();
    ASSERT_EQ(login("123456"), kOk);
    // Command 23 sets a new device password. A five-character one is refused.
    EXPECT_EQ(api("cmd=23&pass=12345"), kError) << "six or 64 characters";
    EXPECT_EQ(api("cmd=23&pass=654321"), kOk);
    // The events read queued behind it ends only after the device took the password.
    EXPECT_EQ(api("cmd=91"), kOk);
    EXPECT_EQ(json_text(wait_for("rmsg", "2"), "rmsg"), "2");

    // A new session: the old password is refused, the new one taken.
    EXPECT_EQ(api("cmd=11"), kOk);
    choose_port();
    EXPECT_EQ(login("123456"), kError);
    EXPECT_EQ(login("654321"), kOk);
}

// A ".cry" file: a first line, CR LF, a 22-byte header, then `text` sealed
// with the file key of `password` and the product's cipher table.
std::string cry_file(const std::string& text, const std::string& password) {
    // file_key derives the sealing key from the password. A failed derivation is recorded as a
    // test failure.
    CipherKey key{};
    EXPECT_TRUE(file_key(password, key));
    const std::vector<std::uint8_t> payload(text.begin(), text.end());
    // The count of 0xA5 filler bytes makes the payload plus 3 plus the filler a multiple of 8. For
    // example, a 60-byte text gives (60+3)%8 = 7, so 1 filler byte. When the sum is already a
    // multiple of 8, the outer %8 turns 8 into 0.
    const std::size_t filler = (8 - (payload.size() + 3) % 8) % 8;
    // The container is sealed with the loaded product cipher table, so load_product_data must have
    // run before this call.
    const std::vector<std::uint8_t> body = seal_container(std::vector<std::uint8_t>(filler, 0xA5),
                                                          payload, key, product_data.cipher_table);
    EXPECT_FALSE(body.empty());
    // The first line's text and the 22 header bytes of 0x01 are fixed content that the upload has
    // to get past.
    return "Korvan encrypted configuration\r\n" + std::string(22, '\x01') +
           std::string(body.begin(), body.end());
}

TEST_F(DeviceFlow, EncryptedConfigurationOpensOnlyWithItsPassword) {
    // The product data fills product_data.cipher_table, which cry_file and korvan both need.
    ASSERT_TRUE(load_product_data(KORVAN_SOURCE_DIR "/data"));
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    // With --no-login the link reaches status 3 without a login.
    ASSERT_EQ(json_text(wait_for("status", "3"), "status"), "3");

    // A body that is not whole blocks is refused and changes nothing.
    const std::string broken = "x\r\n" + std::string(22, 'h') + std::string(15, 'c');
    // The upload itself still answers OK, but the link stays at status 3 and does not ask for a
    // password.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=4&name=a.cry", browser_text(broken)).body,
              kOk);
    EXPECT_EQ(json_text(status(), "status"), "3");

    const std::string text =
        "Tolvian-Conf.Marnel5.alt.core\r\nfe\r\ntd-N2016\r\nzona1-0.1.4\r\nws-" +
        platform::utf8_to_cp1251("Касса №1") + "\r\n";
    const std::string file = cry_file(text, "file-pass");
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=4&name=site.cry", browser_text(file)).body,
              kOk);
    // A .cry name with a body of whole blocks moves the link to status 11, which waits for the
    // file's password.
    EXPECT_EQ(json_text(status(), "status"), "11") << "waits for the file's password";

    // While at status 11, command 12 carries the file's password. A wrong one is refused, the
    // status stays 11 and nothing is loaded.
    EXPECT_EQ(api("cmd=12&pass=wrong-pass"), kError);
    EXPECT_EQ(json_text(status(), "status"), "11");
    EXPECT_EQ(api("configstate=zona1"), kNoEntries);

    // The right password opens the file into the model and brings the link back to status 3.
    EXPECT_EQ(api("cmd=12&pass=file-pass"), kOk);
    EXPECT_EQ(api("configstate=zona1"),
              R"({"result":{"config":[ )" + entry("zona1", {"0", "1", "4"}) + "]}}");
    EXPECT_NE(api("configstate=ws").find(entry("ws", {"Касса №1"})), std::string::npos);
    EXPECT_EQ(json_text(status(), "status"), "3");
}

TEST_F(DeviceFlow, EncryptedConfigurationWaitsForItsPasswordBeforeTheDeviceLogin) {
    ASSERT_TRUE(load_product_data(KORVAN_SOURCE_DIR "/data"));
    // Without --no-login the device wants a login, but the file's password must be asked first.
    ASSERT_NO_FATAL_FAILURE(start_with_program({}));
    choose_port();
    const std::string text = "Tolvian-Conf.Marnel5.alt.core\r\nfe\r\ntd-N2016\r\nzona1-0.1.4\r\n";
    EXPECT_EQ(korvan_
                  ->post("/tuning/device?id=-1&cmd=4&name=site.cry",
                         browser_text(cry_file(text, "file-pass")))
                  .body,
              kOk);
    // Two fresh telemetry reports (the device clock moved twice) while the
    // user is typing the file's password.
    for (int report = 0; report < 2; ++report) {
        // Each pass waits until the report's time field moves, so two telemetry reports arrive
        // while the status must stay 11.
        const std::string before = json_text(status(), "time");
        korvan_->wait_status([&](const std::string& r) { return json_text(r, "time") != before; });
    }
    EXPECT_EQ(json_text(status(), "status"), "11");
    EXPECT_EQ(api("cmd=12&pass=file-pass"), kOk);
    EXPECT_EQ(api("configstate=zona1"),
              R"({"result":{"config":[ )" + entry("zona1", {"0", "1", "4"}) + "]}}");
}

TEST_F(DeviceFlow, EventsAreReadAndDownloaded) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    // Command 91 reads the event journal from the device.
    EXPECT_EQ(api("cmd=91"), kOk);
    const std::string report = wait_for("rmsg", "2");
    ASSERT_EQ(json_text(report, "rmsg"), "2") << report;
    // When the read has ended, msg shows 100 and the link is back at status 3.
    EXPECT_EQ(json_text(report, "msg"), "100");
    EXPECT_EQ(json_text(report, "status"), "3");

    // getmessage returns the events in UTF-8, such as the Russian text of E305.
    const std::string events = api("getmessage");
    EXPECT_EQ(events.rfind("{\"result\":[ {\"date\":\"", 0), 0u) << events;
    EXPECT_EQ(count_of(events, "\"event\":\""), 20u) << events;
    EXPECT_NE(events.find(R"("event":"E305","text":"Перезагрузка устройства")"), std::string::npos)
        << events;
    // Fetching the events resets rmsg to 0.
    EXPECT_EQ(json_text(status(), "rmsg"), "0") << "the page has fetched them";

    // Command 92 downloads the events as a Windows-1251 text file. It has one heading line, then
    // lines numbered 001 to 020, so 1 + 20 = 21 CR LF.
    const HttpReply file = korvan_->get("/tuning/device?id=-1&cmd=92&name=events.txt");
    EXPECT_NE(file.head.find("filename=events.txt"), std::string::npos) << file.head;
    EXPECT_EQ(file.body.rfind(platform::utf8_to_cp1251("События прибора:\r\n001 "), 0), 0u)
        << file.body;
    EXPECT_EQ(count_of(file.body, "\r\n"), 21u);
    EXPECT_NE(file.body.find("\r\n020 "), std::string::npos);
}

TEST_F(DeviceFlow, LogsAreReadPageByPageAndDownloaded) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    choose_port();
    // Command 81 reads the device's log. logmax is the number of records, 30 here, and log reaches
    // 100 when the read has ended.
    EXPECT_EQ(api("cmd=81"), kOk);
    const std::string report = wait_for("rlog", "2");
    ASSERT_EQ(json_text(report, "rlog"), "2") << report;
    EXPECT_EQ(json_text(report, "logmax"), "30");
    EXPECT_EQ(json_text(report, "log"), "100");

    // getlog returns count records from position record on. "number" tells how many came back.
    const std::string page = api("getlog&record=0&count=10");
    EXPECT_EQ(page.rfind(R"({"result":{"number":"10","log":[{"date":")", 0), 0u) << page;
    EXPECT_EQ(count_of(page, "\"date\":"), 10u);
    EXPECT_NE(page.find(R"("type":"MS","text":"Power on")"), std::string::npos) << page;
    // Starting at 25 of 30 records leaves only 5, so a page past the end is cut short instead of
    // refused.
    const std::string last = api("getlog&record=25&count=10");
    EXPECT_EQ(last.rfind(R"({"result":{"number":"5","log":[)", 0), 0u) << last;
    EXPECT_EQ(count_of(last, "\"date\":"), 5u);

    // Command 84 downloads the log as a Windows-1251 file: one heading line plus 30 records gives
    // 31 CR LF.
    const HttpReply file = korvan_->get("/tuning/device?id=-1&cmd=84&name=logs.txt");
    EXPECT_NE(file.head.find("filename=logs.txt"), std::string::npos) << file.head;
    EXPECT_EQ(file.body.rfind(platform::utf8_to_cp1251("Логи прибора:\r\nINF: "), 0), 0u)
        << file.body;
    EXPECT_EQ(count_of(file.body, "\r\n"), 31u);
}

// Faults of the line the link recovers from by its receipts and resends. (A
// changed payload byte is not one of them: frames carry no checksum.)
class LossyLine : public DeviceFlow,
                  public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(LossyLine, ConfigurationAndEventsStillArriveWhole) {
    std::vector<std::string> options = {"--no-login"};
    options.insert(options.end(), GetParam().begin(), GetParam().end());
    ASSERT_NO_FATAL_FAILURE(start_with_program(options));
    choose_port();
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    // Every parameter line of the device's template comes back as it was.
    std::string device_template;
    ASSERT_TRUE(read_whole_file(KORVAN_SOURCE_DIR "/devs/N2016.ini", device_template));
    const std::string file = korvan_->post("/tuning/device?id=-1&cmd=2", "").body;
    std::size_t checked = 0;
    // Starts after the first line, skipping the template's header.
    std::size_t start = device_template.find('\n') + 1;  // after the header line
    while (start < device_template.size()) {
        std::size_t end = device_template.find('\n', start);
        end = end == std::string::npos ? device_template.size() : end;
        std::string line = device_template.substr(start, end - start);
        start = end + 1;
        // Lines end in CR LF, so the CR left after splitting on LF is removed before comparing.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // xxlt lines are never written to a file.
        if (line.find('-') != std::string::npos && line.rfind("xxlt", 0) != 0) {
            // The CR LF on both sides makes the line match whole, not as the tail or head of a
            // longer one.
            EXPECT_NE(file.find("\r\n" + line + "\r\n"), std::string::npos) << line;
            ++checked;
        }
    }
    // Guards against a template or a split that yields almost no lines and would pass by checking
    // nothing.
    EXPECT_GT(checked, 50u);
    EXPECT_EQ(api("cmd=91"), kOk);
    EXPECT_EQ(json_text(wait_for("rmsg", "2"), "rmsg"), "2");
    // The event journal must also arrive whole despite the fault: all 20 events.
    EXPECT_EQ(count_of(api("getmessage"), "\"event\":\""), 20u);
}

INSTANTIATE_TEST_SUITE_P(Faults, LossyLine,
                         ::testing::Values(std::vector<std::string>{"--drop-receipts", "2"},
                                           std::vector<std::string>{"--delay-receipts", "300"},
                                           std::vector<std::string>{"--wrong-length", "4"},
                                           std::vector<std::string>{"--encrypted-mark", "4"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& param) {
                             std::string name;
                             // The case name is the first option without its leading "--", with
                             // dashes made underscores, which gtest accepts in a name. For
                             // example, "--drop-receipts" gives drop_receipts.
                             for (const char c : param.param[0].substr(2)) {
                                 name += c == '-' ? '_' : c;
                             }
                             return name;
                         });

struct FirmwareCase {
    std::string device_answer;  // --firmware-result
    std::string rupd;           // what the page is shown
    std::string upd;            // upload progress afterwards
    std::string status;         // link status afterwards; empty: not checked
    // Lets gtest print a failing case as its device answer and the rupd value expected.
    friend std::ostream& operator<<(std::ostream& out, const FirmwareCase& c) {
        return out << c.device_answer << " -> rupd " << c.rupd;
    }
};

class FirmwareFlow : public DeviceFlow, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareFlow, UploadReachesTheDeviceAndItsAnswerIsShown) {
    // No login: a device can always be reflashed.
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--firmware-result", GetParam().device_answer}));
    choose_port();
    // Every byte value, the protocol's framing bytes included.
    std::string image(5000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 % 256);
    }
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=71", image).body, kOk);
    // The answer and the end of the sending may be seen in either order; the
    // page keeps polling until both have settled.
    const FirmwareCase& expected = GetParam();
    // settled needs rupd, upd and, when the case gives one, the link status all at their expected
    // values in the same report.
    const auto settled = [&](const std::string& report) {
        return json_text(report, "rupd") == expected.rupd &&
               json_text(report, "upd") == expected.upd &&
               (expected.status.empty() || json_text(report, "status") == expected.status);
    };
    const std::string report = korvan_->wait_status(settled);
    EXPECT_EQ(json_text(report, "rupd"), expected.rupd) << report;
    EXPECT_EQ(json_text(report, "upd"), expected.upd) << report;
    if (!expected.status.empty()) {
        EXPECT_EQ(json_text(report, "status"), expected.status) << report;
    }
}

// Device answers UR0-1 and UR0-0 leave the link as it was with upd at 100, shown as rupd 2 and 4.
INSTANTIATE_TEST_SUITE_P(DeviceAnswers, FirmwareFlow,
                         ::testing::Values(FirmwareCase{"UR0-1", "2", "100", ""},
                                           FirmwareCase{"UR0-0", "4", "100", ""},
                                           // Success with restart: korvan lets the port go
                                           // and starts afresh, keeping only the result.
                                           FirmwareCase{"UR0-2", "2", "0", "1"}));

TEST_F(DeviceFlow, FirmwareUploadIsCountedWholeByTheDevice) {
    ASSERT_NO_FATAL_FAILURE(start_with_simulator("123456"));
    choose_port();
    // The simulator counts whole uploads and their bytes, so exactly one upload of all 5000 bytes
    // must reach it.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=71", std::string(5000, '\x7E')).body, kOk);
    EXPECT_EQ(json_text(wait_for("rupd", "2"), "rupd"), "2");
    EXPECT_EQ(simulator_->stats().firmware_uploads, 1);
    EXPECT_EQ(simulator_->stats().firmware_bytes, 5000u);
}

TEST_F(DeviceFlow, LargeFirmwareSentInSegmentsReachesTheDeviceWhole) {
    ASSERT_NO_FATAL_FAILURE(start_with_simulator("123456"));
    choose_port();
    // The size, 204817 bytes, is not a round figure, and adding i / 256 makes each 256-byte run
    // differ from the one before it.
    std::string image(200 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 31 + i / 256) % 256);
    }
    // The header block first, then the body in two pieces.
    const std::size_t half = image.size() / 2;
    // send_in_parts sends the request head built by post_head for the whole size, then each body
    // piece in its own send, on one request.
    const HttpReply reply =
        korvan_->send_in_parts({korvan_->post_head("/tuning/device?id=-1&cmd=71", image.size()),
                                image.substr(0, half), image.substr(half)});
    EXPECT_EQ(reply.body, kOk);
    const std::string report = korvan_->wait_status([](const std::string& r) {
        return json_text(r, "rupd") == "2" && json_text(r, "upd") == "100";
    });
    EXPECT_EQ(json_text(report, "rupd"), "2") << report;
    EXPECT_EQ(simulator_->stats().firmware_uploads, 1);
    // The byte count proves that the two HTTP pieces were joined into one upload of the whole
    // image.
    EXPECT_EQ(simulator_->stats().firmware_bytes, image.size());
}

// The ports list of a status report: the quoted names between "com":[ and ].
std::string ports_of(const std::string& report) {
    // The value 7 is the length of "com":[, so the result starts at the first quote of the list.
    // When either search fails, the result is "?", which matches no port name.
    const std::size_t from = report.find("\"com\":[");
    const std::size_t to = report.find(']', from);
    return from == std::string::npos || to == std::string::npos
               ? "?"
               : report.substr(from + 7, to - from - 7);
}

// The kept ports list has been listed since `gone` vanished (or another
// test's pseudo-terminal took its name meanwhile).
bool listed_since_gone(const std::string& report, const std::string& gone) {
    // A port path that exists again counts as listed, since its name can be offered once more.
    return std::filesystem::exists(gone) ||
           ports_of(report).find("\"" + gone + "\"") == std::string::npos;
}

// After the device is gone the page is back at the port choice with a fresh
// ports list: a second device still plugged in is offered, the vanished port
// is not (unless another test's pseudo-terminal took its name meanwhile).
void expect_back_at_port_choice(const std::string& report, const std::string& gone,
                                const std::string& spare) {
    // Back at the port choice the device type is cleared, and so is the event state, even though
    // events were read before.
    EXPECT_EQ(json_text(report, "status"), "1") << report;
    EXPECT_EQ(json_text(report, "devtype"), "");
    EXPECT_EQ(json_text(report, "rmsg"), "0");
    // When the gone path no longer exists, the list must be exactly the spare port. Otherwise the
    // spare must only be among the names listed.
    if (!std::filesystem::exists(gone)) {
        EXPECT_EQ(ports_of(report), "\"" + spare + "\"") << report;
    } else {
        EXPECT_NE(ports_of(report).find("\"" + spare + "\""), std::string::npos) << report;
    }
}

TEST_F(DeviceFlow, UnpluggedDeviceTakesThePageBackToThePortChoice) {
    DeviceSim spare;
    ASSERT_FALSE(spare.port().empty());
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}, {}, {spare.port()}));
    choose_port();
    // The events read first leaves rmsg at 2, which the port choice must then clear to 0.
    EXPECT_EQ(api("cmd=91"), kOk);
    EXPECT_EQ(json_text(wait_for("rmsg", "2"), "rmsg"), "2");

    EXPECT_EQ(program_->stop(), 0);
    const std::string report = korvan_->wait_status([&](const std::string& r) {
        return json_text(r, "status") == "1" && listed_since_gone(r, port_);
    });
    expect_back_at_port_choice(report, port_, spare.port());
    // With the device gone, command 32 answers the port error, as before any port was chosen.
    EXPECT_EQ(api("cmd=32"), kPortError);
    EXPECT_EQ(spare.stop(), 0);
}

TEST_F(DeviceFlow, DeviceThatUnplugsItselfEndsTheSessionToo) {
    DeviceSim spare;
    ASSERT_FALSE(spare.port().empty());
    ASSERT_NO_FATAL_FAILURE(
        start_with_program({"--no-login", "--unplug-after", "5"}, {}, {spare.port()}));
    // The port is chosen with command 11 directly instead of choose_port, because the device may
    // be gone before the telemetry that choose_port awaits.
    EXPECT_EQ(api("cmd=11&com=" + port_), kOk);
    const std::string report = korvan_->wait_status([&](const std::string& r) {
        return json_text(r, "status") == "1" && !program_->running() && listed_since_gone(r, port_);
    });
    expect_back_at_port_choice(report, port_, spare.port());
    EXPECT_EQ(spare.stop(), 0);
}

}  // namespace
}  // namespace korvan::test::e2e
