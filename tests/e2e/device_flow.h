// The fixture of the end-to-end flows: one korvan process and one stand-in
// device per test, either the korvan-devsim program or the simulator inside
// the test process (when the test reads the device's memory directly).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devsim/simulator.h"
#include "e2e/session.h"
#include "support/test_support.h"

namespace korvan::test::e2e {

constexpr std::string_view kOk = R"({"result":"ok","description":""})";
constexpr std::string_view kError = R"({"result":"error","description":""})";
constexpr std::string_view kContinue = R"({"result":"continue","description":""})";
constexpr std::string_view kPortError =
    R"({"result":"error","description":"Ошибка подключения к порту"})";

class DeviceFlow : public ::testing::Test {
  protected:
    void TearDown() override;

    // korvan-devsim with `options` (on top of --type N2016), and korvan listing
    // its port and `more_ports`.
    void start_with_program(const std::vector<std::string>& options,
                            const std::map<std::string, std::string>& env = {},
                            const std::vector<std::string>& more_ports = {});
    // The simulator inside this process, loaded with devs/N2016.ini and the
    // product's cipher table, and korvan listing its port.
    void start_with_simulator(const std::string& password);
    // korvan listing `ports` (none: a korvan without a device).
    void start_korvan(const std::vector<std::string>& ports,
                      const std::map<std::string, std::string>& env = {});

    // Shorthands for "/tuning/device?id=-1&" + query.
    std::string api(const std::string& query) { return korvan_->api(query); }
    std::string status() { return korvan_->status(); }
    // Polls the status report until member `key` reads `value`; returns the last report.
    std::string wait_for(const std::string& key, const std::string& value);

    // The user picks the device's port; returns the status report once telemetry arrived.
    std::string choose_port();
    // The login as the page runs it: the first query, then polls with "&continue"
    // every `pace` while the answer is "continue". Returns the last answer;
    // `polls` receives the number of polls. The default pace leaves the device
    // a few seconds, as korvan gives up after eleven polls without an answer.
    std::string login(const std::string& password, std::chrono::milliseconds pace = 400ms,
                      int* polls = nullptr);
    // Reads the configuration from the device; returns the report with "update":true.
    std::string read_configuration();

    TempDir runtime_;
    std::string port_;
    std::unique_ptr<DeviceSim> program_;
    std::unique_ptr<devsim::Simulator> simulator_;
    std::unique_ptr<Korvan> korvan_;
};

}  // namespace korvan::test::e2e
