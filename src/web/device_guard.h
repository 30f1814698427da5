// Commands that need a device that answers (reads, writes, login, device
// commands) are refused while none does, so that the page never waits for an
// answer that cannot come nor reports a command as taken by nobody. Nobody
// answers when no port is open, or when the link has heard nothing since the
// port was opened or since the silence watch restarted the device; the first
// telemetry lifts the refusal. File uploads are not GET commands and stay
// possible: reflashing a device that has gone quiet must work.
//
// Server thread only; reads the link status and the port state.
#pragma once

#include <string>

namespace korvan {

// True when GET command `command` must not run now; `answer` then holds the
// error envelope: "Ошибка подключения к порту" without a port, "Прибор не
// отвечает" with a silent one.
bool refuse_without_device(int command, std::string& answer);

}  // namespace korvan
