/*
 * Answers the login and new-password queries by queueing frames for the device. A login carries
 * its password after the first "&pass=". While the drive status says an encrypted configuration is
 * waiting, that password opens the uploaded file and never reaches the device. Otherwise the first
 * request queues the login packet, and the page's later "&continue" polls read the outcome from
 * device.logged_in and the queue's login fields.
 */
#include "web/login.h"

#include "config/cry_upload.h"
#include "core/text.h"
#include "device/device_state.h"
#include "link/commands.h"
#include "link/frames.h"
#include "link/packet_queue.h"
#include "web/answers.h"
#include "web/received_files.h"

namespace korvan {
namespace {

constexpr std::string_view kPass = "&pass=";
constexpr std::string_view kContinue = "&continue";
// The login packet's length field: 5 + the 18 data bytes.
constexpr int kLoginLengthValue = 23;

// An uploaded encrypted file waits for its password: open and load it.
void answer_file_password(std::string_view after_pass, std::string& answer) {
    // The password ends at the last "&continue", so a poll carries the same password as the first
    // request.
    const std::size_t poll_mark = after_pass.rfind(kContinue);
    const std::string_view password =
        poll_mark == std::string_view::npos ? after_pass : after_pass.substr(0, poll_mark);
    std::string text;
    if (password.empty() || !open_cry_upload(password, text)) {
        write_error(answer);
        return;
    }
    load_configuration_from_web(text, false);
    write_ok(answer);
}

bool queue_login_packet(std::string_view password) {
    const std::vector<std::uint8_t> data = login_challenge_data(password);
    Bytes frame;
    if (data.empty() || !build_block_frame(data, kLoginLengthValue, frame)) {
        return false;
    }
    command_queue.push(frame);
    return true;
}

}  // namespace

void answer_login(std::string_view target, std::string& answer) {
    const std::size_t at = target.find(kPass);
    if (at == std::string_view::npos) {
        write_error(answer);
        return;
    }
    const std::string_view after_pass = target.substr(at + kPass.size());
    if (device.sd.status == status_encrypted_config) {
        answer_file_password(after_pass, answer);
        return;
    }
    if (contains(target, kContinue)) {
        // The count is compared before it is incremented. With a limit of 10, polls 1 to 11 pass,
        // and the twelfth poll finds 11, marks the login refused and resets the count.
        if (command_queue.login_polls++ > kLoginPollLimit) {
            command_queue.login_polls = 0;
            command_queue.login_refused = true;
        }
    } else {
        command_queue.login_sent = queue_login_packet(after_pass);
        command_queue.login_refused = false;
        command_queue.login_polls = 0;
    }
    // This is checked after the updates above, so a device that has answered wins over a poll that
    // has just run out. The fields are cleared for the next login.
    if (device.logged_in) {
        command_queue.login_sent = false;
        command_queue.login_refused = false;
        command_queue.login_polls = 0;
        write_ok(answer);
    } else if (command_queue.login_refused) {
        write_error(answer);
    } else if (command_queue.login_sent) {
        write_continue(answer);
    } else {
        write_error(answer);
    }
}

void answer_new_password(std::string_view target, std::string& answer) {
    std::string_view password;
    Bytes frame;
    if (!text_after_last(target, kPass, password) || !password_frame(password, frame)) {
        write_error(answer);
        return;
    }
    command_queue.push(frame);
    write_ok(answer);
}

}  // namespace korvan
