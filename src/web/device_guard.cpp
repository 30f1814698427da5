/*
 * Decides whether a GET command may run now: a command in the device list gets an error envelope
 * while the port is closed or the device status shows no connection, and runs otherwise.
 */
#include "web/device_guard.h"

#include <algorithm>
#include <iterator>

#include "device/device_state.h"
#include "link/serial_link.h"
#include "web/answers.h"

namespace korvan {
namespace {

// "Прибор не отвечает"
constexpr std::string_view kSilentDevice =
    "\xCF\xF0\xE8\xE1\xEE\xF0 \xED\xE5 \xEE\xF2\xE2\xE5\xF7\xE0\xE5\xF2";

// Commands not listed here, such as 1, 5, 84 or 92, run without any port or device.
constexpr int kDeviceCommands[] = {12, 13, 14, 21, 22, 23, 31, 32, 41, 42, 43, 44,
                                   45, 46, 51, 52, 61, 62, 63, 81, 82, 83, 91, 100};

bool needs_device(int command) {
    // With an encrypted file waiting, the login's password opens the file.
    if (command == 12 && device.sd.status == status_encrypted_config) {
        return false;
    }
    return std::find(std::begin(kDeviceCommands), std::end(kDeviceCommands), command) !=
           std::end(kDeviceCommands);
}

}  // namespace

bool refuse_without_device(int command, std::string& answer) {
    if (!needs_device(command)) {
        return false;
    }
    // The port check comes first, so with no port open the port error is given whatever the device
    // status says.
    if (port_closed()) {
        write_answer(answer, AnswerType::script, port_error_envelope());
        return true;
    }
    if (device.sd.status == status_no_connection) {
        write_answer(answer, AnswerType::script, error_envelope(kSilentDevice));
        return true;
    }
    return false;
}

}  // namespace korvan
