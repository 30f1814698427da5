// What the page is told matches what the device has: writes to a silent or
// refusing device fail, a device pulled mid-operation leaves a failure on show
// and nothing of the interrupted operation reaches it later, reads that hear
// nothing end, a port another program holds is neither offered nor opened.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/product_data.h"
#include "core/files.h"
#include "e2e/device_flow.h"

namespace korvan::test::e2e {
namespace {

// The whole answer korvan gives to a device command when the device does not reply, compared in
// DeviceCommandsWaitForTheDeviceToBeHeard.
constexpr std::string_view kSilent = R"({"result":"error","description":"Прибор не отвечает"})";

// One configset entry with a single subvalue at index 1; entry("zona1", "7") gives
// {"key":"zona1","subvalues":[{"value":"7","index":1}]}.
std::string entry(const std::string& key, const std::string& value) {
    return R"({"key":")" + key + R"(","subvalues":[{"value":")" + value + R"(","index":1}]})";
}

// The configset body for zona1..zona16 all set to `value` (one subvalue).
std::string all_zones(const std::string& value) {
    // A comma goes before every entry but the first, so the 16 entries form a valid JSON array.
    std::string body = R"({"config":[)";
    for (int zone = 1; zone <= 16; ++zone) {
        body += (zone == 1 ? "" : ",") + entry("zona" + std::to_string(zone), value);
    }
    return body + "]}";
}

class IntegrityFlow : public DeviceFlow {
  protected:
    // spare_ is null in tests that start only the program, hence the check; after switch_to_spare
    // it holds the pulled first simulator, which is stopped here as well.
    void TearDown() override {
        DeviceFlow::TearDown();
        if (spare_ != nullptr) {
            spare_->stop();
        }
    }

    // Two stand-in devices (password 123456, N2016) in this process; korvan
    // lists both and chooses the first.
    void start_two_simulators() {
        // Loads product data so its cipher_table can be handed to both simulators.
        ASSERT_TRUE(load_product_data(KORVAN_SOURCE_DIR "/data"));
        devsim::SimOptions options;
        ASSERT_TRUE(read_whole_file(KORVAN_SOURCE_DIR "/devs/N2016.ini", options.template_text));
        options.device.type = "N2016";
        options.device.cipher_table = product_data.cipher_table;
        // Both simulators are built from the same options, so they start with the same template
        // and the same configuration values.
        simulator_ = std::make_unique<devsim::Simulator>(options);
        spare_ = std::make_unique<devsim::Simulator>(options);
        ASSERT_TRUE(simulator_->start());
        ASSERT_TRUE(spare_->start());
        port_ = simulator_->slave_path();
        // port_ names the first simulator, and both slave paths are given to korvan as extra
        // ports.
        start_korvan({port_, spare_->slave_path()});
    }

    // The device is chosen, logged in, its configuration read.
    void ready_simulator() {
        // Wrapped in ASSERT_NO_FATAL_FAILURE because an ASSERT inside a helper only leaves the
        // helper, not the test.
        ASSERT_NO_FATAL_FAILURE(start_two_simulators());
        choose_port();
        ASSERT_EQ(login("123456"), kOk);
        ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    }

    std::string device_value(const std::string& key) {
        std::string value;
        // A key the simulator lacks leaves value empty, since config_value's result is ignored.
        simulator_->config_value(key, value);
        return value;
    }

    // The user picks the spare device after the first one was pulled.
    void switch_to_spare() {
        // port_ is set before choose_port so the spare's path is the one chosen. The swap then
        // makes simulator_ the live device and leaves the pulled one in spare_, which later checks
        // read.
        port_ = spare_->slave_path();
        choose_port();
        simulator_.swap(spare_);
    }

    std::unique_ptr<devsim::Simulator> spare_;

    void set_faults(const std::function<void(devsim::Faults&)>& change) {
        // Read-modify-write: faults set earlier stay in force unless the lambda changes them,
        // which is why the upload half of the late-receipt test sets duplicate_receipt_every back
        // to 0.
        devsim::Faults faults = simulator_->faults();
        change(faults);
        simulator_->set_faults(faults);
    }

    // Pulls the simulator's cable and waits until korvan has seen it.
    std::string unplug() {
        // Returns the status report that showed status 1, so callers check the interrupted
        // operation's field in that same report.
        simulator_->unplug();
        return wait_for("status", "1");
    }
};

TEST_F(IntegrityFlow, WriteToADeviceThatFellSilentFails) {
    ASSERT_NO_FATAL_FAILURE(ready_simulator());
    // Captured before the fault so the value can be compared after the failed write.
    const std::string before = device_value("zona3");
    set_faults([](devsim::Faults& f) { f.silent = true; });
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&configset", all_zones("9")).body, kOk);
    // cmd=31 starts sending the configset to the device; rcfg reads 1 straight after, while it is
    // under way, and 4 once it has failed.
    EXPECT_EQ(api("cmd=31"), kOk);
    EXPECT_EQ(json_text(status(), "rcfg"), "1");
    const std::string report = wait_for("rcfg", "4");
    EXPECT_EQ(json_text(report, "rcfg"), "4") << report;
    EXPECT_NE(json_text(report, "status"), "5") << report;
    EXPECT_EQ(device_value("zona3"), before);
}

TEST_F(IntegrityFlow, BlocksTheDeviceRefusesFailTheWrite) {
    // Not logged in: the device refuses configuration blocks with AN3.
    ASSERT_NO_FATAL_FAILURE(start_with_program({}));
    choose_port();
    ASSERT_EQ(api("cmd=1&devtype=N2016"), kOk);
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&configset", all_zones("9")).body, kOk);
    EXPECT_EQ(api("cmd=31"), kOk);
    const std::string report = wait_for("rcfg", "4");
    EXPECT_EQ(json_text(report, "rcfg"), "4") << report;
    EXPECT_EQ(json_text(report, "status"), "2") << report;
}

TEST_F(IntegrityFlow, ValuesWithFramingBytesReachTheDeviceWhole) {
    ASSERT_NO_FATAL_FAILURE(ready_simulator());
    // The literal is split because "\x7Fc" would be read as a single hex escape, c being a hex
    // digit; the value thus holds the bytes a, ~, b, 0x7F, c.
    const std::string body = R"({"config":[)" +
                             entry("ws",
                                   "a~b\x7F"
                                   "c") +
                             "," + entry("zona1", "7") + "]}";
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&configset", body).body, kOk);
    EXPECT_EQ(api("cmd=31"), kOk);
    // rcfg 2 is the finished state; the device's values are read right after it to show the write
    // had completed when it was reported.
    const std::string report = wait_for("rcfg", "2");
    ASSERT_EQ(json_text(report, "rcfg"), "2") << report;
    // "Done" means the device has it, at the moment the page is told so.
    EXPECT_EQ(device_value("ws"),
              "a~b\x7F"
              "c");
    EXPECT_EQ(device_value("zona1"), "7");
    EXPECT_EQ(json_text(report, "status"), "3") << report;
}

// Over the real line: receipts 150 ms late (every block goes out twice) and
// duplicated, then an upload whose device also sends a verdict at block 10.
// Only outcomes are asserted: done means the device has it.
TEST_F(IntegrityFlow, LateAndDuplicatedReceiptsAndAStrayVerdictLeaveEveryOutcomeTrue) {
    ASSERT_NO_FATAL_FAILURE(ready_simulator());
    // A 150 ms delay on every receipt and a duplicate of every third receipt.
    set_faults([](devsim::Faults& f) {
        f.receipt_delay_ms = 150;
        f.duplicate_receipt_every = 3;
    });
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&configset", all_zones("6")).body, kOk);
    EXPECT_EQ(api("cmd=31"), kOk);
    // Waits up to 60 s, given the delays, for rcfg to leave 1 in either direction, then requires
    // it to be 2.
    std::string report = korvan_->wait_status(
        [](const std::string& r) { return json_text(r, "rcfg") != "1"; }, std::chrono::seconds(60));
    ASSERT_EQ(json_text(report, "rcfg"), "2") << report;
    EXPECT_EQ(device_value("zona16"), "6");

    set_faults([](devsim::Faults& f) {
        f.receipt_delay_ms = 150;
        f.duplicate_receipt_every = 0;
        // The simulator sends an unsolicited firmware result when block 10 arrives.
        f.stray_result_at_block = 10;
    });
    // 5120 bytes of 0x5A, sent without &drive= and so over the link.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=71", std::string(20 * 256, '\x5A')).body,
              kOk);
    // rupd leaving 1 ends the wait; it must then be 2 with upd at 100, and the log line shows the
    // early result was dropped.
    report = korvan_->wait_status([](const std::string& r) { return json_text(r, "rupd") != "1"; },
                                  std::chrono::seconds(60));
    EXPECT_EQ(json_text(report, "rupd"), "2") << report;
    EXPECT_EQ(json_text(report, "upd"), "100") << "the stray verdict did not end the upload";
    EXPECT_NE(korvan_->stderr_text().find("firmware result UR0-1 out of turn, ignored"),
              std::string::npos);
}

TEST_F(IntegrityFlow, UnpluggedMidWriteFailsAndNothingOfItReachesTheDeviceLater) {
    ASSERT_NO_FATAL_FAILURE(ready_simulator());
    const std::string before = device_value("zona16");
    // Slow receipts keep the write going while the cable is pulled.
    set_faults([](devsim::Faults& f) { f.receipt_delay_ms = 40; });
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&configset", all_zones("5")).body, kOk);
    EXPECT_EQ(api("cmd=31"), kOk);
    // The pull lands while cmd=31 is still sending its 16 entries, and rcfg must already read 4 in
    // the report that saw the device gone.
    std::string report = unplug();
    EXPECT_EQ(json_text(report, "rcfg"), "4") << report;

    // The next device chosen gets nothing of the interrupted write; the
    // failure stays on show.
    const std::string spare_before = [&] {
        std::string value;
        spare_->config_value("zona16", value);
        return value;
    }();
    switch_to_spare();
    report = status();
    // The failure from the first device is still reported after the second is chosen.
    EXPECT_EQ(json_text(report, "rcfg"), "4") << report;
    EXPECT_EQ(login("123456"), kOk) << "the first login after reconnecting is answered";
    ASSERT_NE(read_configuration().find("\"update\":true"), std::string::npos);
    // The new device keeps its own values: zona16 as before, and zona1 not changed to the 5 of the
    // interrupted write.
    EXPECT_EQ(device_value("zona16"), spare_before);
    EXPECT_EQ(device_value("zona1"), "1.1.10");
    std::string pulled;
    // spare_ now names the pulled simulator; its zona16 still equals the value read before the
    // write began.
    spare_->config_value("zona16", pulled);
    EXPECT_EQ(pulled, before) << "the pulled device dropped the blocks it set aside";
    EXPECT_NE(korvan_->stderr_text().find("configuration write failed: link lost"),
              std::string::npos);
}

TEST_F(IntegrityFlow, UploadCutByAnUnplugFails) {
    // No login here; the firmware upload goes ahead without one.
    ASSERT_NO_FATAL_FAILURE(start_two_simulators());
    choose_port();
    set_faults([](devsim::Faults& f) { f.receipt_delay_ms = 20; });
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=71", std::string(40000, '\x5A')).body, kOk);
    EXPECT_EQ(json_text(status(), "rupd"), "1");
    // Waits until upd moves past 0, so the unplug cuts an upload already in progress.
    korvan_->wait_status([](const std::string& r) { return json_text(r, "upd") != "0"; });
    const std::string report = unplug();
    EXPECT_EQ(json_text(report, "rupd"), "4") << report;
}

TEST_F(IntegrityFlow, UploadTakenWholeButNoVerdictBeforeTheUnplugIsSentUnconfirmed) {
    // A device that restarts after flashing, before it can answer.
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--firmware-result", ""}));
    choose_port();
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=71", std::string(5000, '\x7E')).body, kOk);
    // upd 100 with rupd still 1: every block was taken and the upload is waiting for a verdict.
    std::string report = wait_for("upd", "100");
    EXPECT_EQ(json_text(report, "rupd"), "1") << "every block taken, verdict awaited";
    // Stopping the program removes the device; once status shows 1, rupd 3 reports the upload as
    // sent but unconfirmed.
    EXPECT_EQ(program_->stop(), 0);
    report = wait_for("status", "1");
    EXPECT_EQ(json_text(report, "rupd"), "3") << report;
}

TEST_F(IntegrityFlow, LogReadCutAtItsStartFailsAndLeavesNothingStuck) {
    ASSERT_NO_FATAL_FAILURE(ready_simulator());
    // The silent device keeps the cmd=81 log read waiting at its start when the cable is pulled.
    set_faults([](devsim::Faults& f) { f.silent = true; });
    EXPECT_EQ(api("cmd=81"), kOk);
    std::string report = unplug();
    EXPECT_EQ(json_text(report, "rlog"), "4") << report;
    // With no device chosen, cmd=81 answers kPortError rather than being held back.
    EXPECT_EQ(api("cmd=81"), kPortError) << "refused, not queued for a later device";

    switch_to_spare();
    ASSERT_EQ(login("123456"), kOk);
    // The same read then succeeds on the spare, so nothing of the cut read was left pending.
    EXPECT_EQ(api("cmd=81"), kOk);
    report = wait_for("rlog", "2");
    EXPECT_EQ(json_text(report, "rlog"), "2") << report;
}

TEST_F(IntegrityFlow, ReadThatHearsNothingEndsAsFailed) {
    ASSERT_NO_FATAL_FAILURE(ready_simulator());
    set_faults([](devsim::Faults& f) { f.silent = true; });
    EXPECT_EQ(api("cmd=91"), kOk);
    const std::string report = wait_for("rmsg", "4");
    EXPECT_EQ(json_text(report, "rmsg"), "4") << report;
    EXPECT_NE(json_text(report, "status"), "7") << report;
}

TEST_F(IntegrityFlow, DeviceCommandsWaitForTheDeviceToBeHeard) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--silent"}));
    // Before any port is chosen, a device command answers kPortError.
    EXPECT_EQ(api("cmd=91"), kPortError);
    EXPECT_EQ(api("cmd=11&com=" + port_), kOk);
    // Once the port is chosen but the device is never heard, login and cmd=32 both get kSilent.
    EXPECT_EQ(api("cmd=12&pass=123456"), kSilent);
    EXPECT_EQ(api("cmd=32"), kSilent);
    // rcfg stays 0, so cmd=32 started no configuration operation.
    EXPECT_EQ(json_text(status(), "rcfg"), "0");
    // A quiet device can still be reflashed.
    EXPECT_EQ(korvan_->post("/tuning/device?id=-1&cmd=71", std::string(300, '\x01')).body, kOk);
    EXPECT_EQ(json_text(status(), "rupd"), "1");
}

TEST_F(IntegrityFlow, PortHeldByAnotherProcessIsNeitherOfferedNorOpened) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login"}));
    // The shell opens port_ as its standard input and exec replaces the shell with sleep, so the
    // port is held by a process named sleep whose pid is holder.pid().
    ChildProcess holder({"/bin/sh", "-c", "exec sleep 60 < " + port_}, {});
    ASSERT_TRUE(holder.started());
    // cmd=11 with no &com= refreshes the port list; the wait ends when the list is empty, with the
    // held port left out.
    EXPECT_EQ(api("cmd=11"), kOk);
    std::string report = korvan_->wait_status(
        [](const std::string& r) { return r.find("\"com\":[]") != std::string::npos; });
    EXPECT_NE(report.find("\"com\":[]"), std::string::npos) << report;
    EXPECT_EQ(api("cmd=11&com=" + port_), kPortError);
    const std::string held =
        "port " + port_ + " is busy, held by sleep (pid " + std::to_string(holder.pid()) + ")";
    // The busy message reaches the journal after the refusal, so it is polled for every 50 ms up
    // to kDeadline.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (korvan_->stderr_text().find(held) == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(korvan_->stderr_text().find(held), std::string::npos) << korvan_->stderr_text();

    // Once sleep is killed and reaped, the port must come back into the list and, when chosen,
    // answer as N2016.
    holder.kill_now();
    holder.wait_exit(kDeadline);
    report = korvan_->wait_status(
        [&](const std::string& r) { return r.find("\"" + port_ + "\"") != std::string::npos; });
    EXPECT_NE(report.find("\"" + port_ + "\""), std::string::npos) << report;
    EXPECT_EQ(json_text(choose_port(), "devtype"), "N2016");
}

TEST_F(IntegrityFlow, DeviceClockPast2038IsShownAsItIs) {
    // 4102444800 seconds is beyond the largest 32-bit signed count, 2147483647, and the date must
    // still show as 01.01.2100.
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login", "--clock", "4102444800"}));
    const std::string report = choose_port();
    EXPECT_EQ(json_text(report, "date"), "01.01.2100") << report;
}

TEST_F(IntegrityFlow, ZonesOfAModelListedForThemGetTheModelVersion) {
    ASSERT_NO_FATAL_FAILURE(start_with_program({"--no-login", "--type", "N4064"}));
    EXPECT_EQ(api("cmd=11&com=" + port_), kOk);
    // Waits for the chosen device to report N4064 before the zone version entry is checked.
    const std::string report = wait_for("devtype", "N4064");
    EXPECT_NE(report.find(R"({"N":"128","S":"","R":"5.1"})"), std::string::npos) << report;
}

}  // namespace
}  // namespace korvan::test::e2e
