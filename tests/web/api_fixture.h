// Drives the GET and POST dispatchers directly, with the serial port replaced
// by an in-memory line and the product data of the repository loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/product_data.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "link/link_state.h"
#include "link/packet_queue.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"
#include "support/test_support.h"
#include "ui/journal.h"
#include "web/get_dispatch.h"

namespace korvan::test {

inline const std::string kOk = R"({"result":"ok","description":""})";
inline const std::string kError = R"({"result":"error","description":""})";
inline const std::string kContinue = R"({"result":"continue","description":""})";
inline const std::string kPortError =
    "{\"result\":\"error\",\"description\":\"Ошибка подключения к порту\"}";
inline constexpr std::string_view kTestPort = "/dev/pts/77";

class ApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        load_product_data(std::string(KORVAN_SOURCE_DIR) + "/data");
        platform::use_port_opener(platform::fake_port_opener(line_));
        // The in-memory line stands for a port named on the command line.
        set_extra_ports({std::string(kTestPort)});
        close_port();
        reset_all(device);
        device.logged_in = false;
        command_queue.clear();
        block_queue.clear();
        command_queue.login_sent = false;
        command_queue.login_refused = false;
        command_queue.login_polls = 0;
        close_after_ack = false;
        json_error_journal.set_enabled(true);
    }

    void TearDown() override {
        close_port();
        platform::use_port_opener({});
        set_extra_ports({});
        command_queue.clear();
        block_queue.clear();
        json_error_journal.set_enabled(false);
    }

    // The body of the answer to a GET of `target` (the headers checked apart).
    std::string get(const std::string& target) {
        std::string answer;
        dispatch_get(target, answer);
        last_answer_ = answer;
        const std::size_t body = answer.find("\r\n\r\n");
        return body == std::string::npos ? answer : answer.substr(body + 4);
    }

    // A port is open and the device was heard (its telemetry raised the status
    // to 2): device commands are taken. The restart queued by the open is taken
    // off the queue.
    void device_answers() {
        ASSERT_EQ(get("/tuning/device?id=-1&cmd=11&com=" + std::string(kTestPort)), kOk);
        device.sd.status = status_not_logged_in;
        take_queued_frames(command_queue);
    }

    // Every frame queued on the command queue since the last call, as text.
    std::vector<std::string> queued_frames() { return take_queued_frames(command_queue); }

    std::vector<std::string> json_errors() { return take_journal_texts(json_error_journal); }

    std::shared_ptr<platform::FakeLine> line_ = std::make_shared<platform::FakeLine>();
    std::string last_answer_;
};

}  // namespace korvan::test
