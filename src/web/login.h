// The login query (command 12) and the new device password (command 23). The
// login's progress lives in the command queue's login fields; the web
// application polls with "&continue" until the device has answered.
// Server thread only.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

void answer_login(std::string_view target, std::string& answer);
void answer_new_password(std::string_view target, std::string& answer);

// Polls after which a login that got no answer counts as refused.
constexpr int kLoginPollLimit = 10;

}  // namespace korvan
