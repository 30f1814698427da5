/*
 * Implements the DeviceFlow fixture. The start helpers bring up a device, either the korvan-devsim
 * program or an in-process Simulator, and then korvan listing its port. The API helpers drive
 * korvan through its HTTP queries and status reports. TearDown ends korvan first, then the device.
 */
#include "e2e/device_flow.h"

#include <thread>

#include "config/product_data.h"
#include "core/files.h"

namespace korvan::test::e2e {

void DeviceFlow::TearDown() {
    // An http_port of 0 means korvan never came up, so its exit status is not checked.
    if (korvan_ != nullptr && korvan_->http_port() != 0) {
        // A clean exit status also proves the sanitizers found nothing in korvan.
        EXPECT_EQ(korvan_->exit(), 0) << korvan_->stderr_text();
    }
    // A program that has already ended is not stopped again.
    if (program_ != nullptr && program_->running()) {
        EXPECT_EQ(program_->stop(), 0);
    }
    if (simulator_ != nullptr) {
        simulator_->stop();
    }
}

void DeviceFlow::start_with_program(const std::vector<std::string>& options,
                                    const std::map<std::string, std::string>& env,
                                    const std::vector<std::string>& more_ports) {
    program_ = std::make_unique<DeviceSim>(options);
    port_ = program_->port();
    // An ASSERT here returns only from this helper; the calling test keeps running unless it
    // checks HasFatalFailure.
    ASSERT_FALSE(port_.empty()) << "korvan-devsim printed no port";
    // The device's port is listed first, followed by more_ports.
    std::vector<std::string> ports = {port_};
    ports.insert(ports.end(), more_ports.begin(), more_ports.end());
    start_korvan(ports, env);
}

void DeviceFlow::start_with_simulator(const std::string& password) {
    // Product data is loaded first, since the simulator takes its cipher table from product_data.
    ASSERT_TRUE(load_product_data(KORVAN_SOURCE_DIR "/data"));
    devsim::SimOptions options;
    ASSERT_TRUE(read_whole_file(KORVAN_SOURCE_DIR "/devs/N2016.ini", options.template_text));
    options.device.type = "N2016";
    options.device.password = password;
    options.device.cipher_table = product_data.cipher_table;
    simulator_ = std::make_unique<devsim::Simulator>(options);
    ASSERT_TRUE(simulator_->start());
    port_ = simulator_->slave_path();
    start_korvan({port_});
}

void DeviceFlow::start_korvan(const std::vector<std::string>& ports,
                              const std::map<std::string, std::string>& env) {
    // korvan runs with runtime_'s path, a temporary directory owned by the fixture.
    korvan_ = std::make_unique<Korvan>(ports, runtime_.path(), env);
    ASSERT_NE(korvan_->http_port(), 0) << korvan_->stderr_text();
}

std::string DeviceFlow::wait_for(const std::string& key, const std::string& value) {
    // Returns the report that wait_status last saw, in which the key member matched value.
    return korvan_->wait_status(
        [&](const std::string& report) { return json_text(report, key) == value; });
}

std::string DeviceFlow::choose_port() {
    EXPECT_EQ(api("cmd=11&com=" + port_), kOk);
    return wait_for("devtype", "N2016");
}

std::string DeviceFlow::login(const std::string& password, std::chrono::milliseconds pace,
                              int* polls) {
    std::string answer = api("cmd=12&pass=" + password);
    // The loop polls with &continue every pace until the answer changes or kDeadline passes,
    // counting each poll. On timeout the last continue answer is returned.
    EXPECT_EQ(answer, kContinue) << "a fresh login always waits for the device first";
    int count = 0;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (answer == kContinue && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(pace);
        answer = api("cmd=12&pass=" + password + "&continue");
        ++count;
    }
    // polls is optional; a null pointer skips the count.
    if (polls != nullptr) {
        *polls = count;
    }
    return answer;
}

std::string DeviceFlow::read_configuration() {
    EXPECT_EQ(api("cmd=32"), kOk);
    // Waits for a report containing "update":true and returns it.
    return korvan_->wait_status([](const std::string& report) {
        return report.find("\"update\":true") != std::string::npos;
    });
}

}  // namespace korvan::test::e2e
