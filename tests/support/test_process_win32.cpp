// The Windows side of the test support: a port held by a plain Winsock socket.
// Child processes are driven from the Linux side (scripts/windows-test.sh).
#include <winsock2.h>

#include "platform/socket.h"
#include "support/test_support.h"

namespace korvan::test {

PortBlocker::PortBlocker(std::uint16_t port) {
    // Any connection starts Winsock for the process; a refused one is enough.
    int error = 0;
    platform::close_socket(platform::connect_loopback(1, error));
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) {
        return;
    }
    const BOOL on = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        closesocket(fd);
        return;
    }
    // Socket handles are kernel handles, whose significant bits fit in 32.
    fd_ = static_cast<int>(fd);
}

PortBlocker::~PortBlocker() {
    platform::close_socket(fd_);
}

}  // namespace korvan::test
