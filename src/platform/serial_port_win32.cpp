#include <windows.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/serial_port.h"

namespace korvan::platform {
namespace {

constexpr DWORD kWriteBoundMs = 100;

// The errors a port reports once its device has vanished: 995 is what a read
// gets when the USB device is pulled; USB serial drivers also answer later
// calls with "access denied", "bad command" or "device not connected"; a named
// pipe whose server ended reports a broken or closing pipe.
bool is_gone_error(DWORD error) {
    switch (error) {
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_COMMAND:
        case ERROR_ACCESS_DENIED:
        case ERROR_GEN_FAILURE:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_NO_DATA:
            return true;
        default:
            return false;
    }
}

PortIo failure() {
    return is_gone_error(GetLastError()) ? PortIo::gone : PortIo::failed;
}

// A COM port, or the client end of the stand-in device's named pipe (Windows
// has no pseudo-terminals). Both are read only for what is already waiting,
// so a read never blocks whatever time-outs the driver applies.
class ComPort final : public SerialPort {
  public:
    ComPort(HANDLE handle, bool pipe) : handle_(handle), pipe_(pipe) {}
    ~ComPort() override { CloseHandle(handle_); }
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    PortIo read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override {
        got = 0;
        DWORD waiting = 0;
        if (pipe_) {
            if (!PeekNamedPipe(handle_, nullptr, 0, nullptr, &waiting, nullptr)) {
                return failure();
            }
        } else {
            COMSTAT status{};
            DWORD errors = 0;
            if (!ClearCommError(handle_, &errors, &status)) {
                return failure();
            }
            waiting = status.cbInQue;
        }
        if (waiting == 0) {
            return PortIo::ok;
        }
        const auto wanted =
            static_cast<DWORD>(std::min({capacity, kMaxPortRead, std::size_t{waiting}}));
        DWORD count = 0;
        if (!ReadFile(handle_, buffer, wanted, &count, nullptr)) {
            return failure();
        }
        got = count;
        return PortIo::ok;
    }

    PortIo write(const std::uint8_t* bytes, std::size_t length) override {
        const ULONGLONG deadline = GetTickCount64() + kWriteBoundMs;
        std::size_t done = 0;
        while (done < length) {
            DWORD count = 0;
            const auto part = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 16));
            if (!WriteFile(handle_, bytes + done, part, &count, nullptr)) {
                return failure();
            }
            done += count;
            if (done < length) {
                // A COM port's write time-out already ran out; a non-blocking
                // pipe took what fitted and is given the rest of the bound.
                if (!pipe_ || GetTickCount64() >= deadline) {
                    return PortIo::failed;
                }
                Sleep(1);
            }
        }
        return PortIo::ok;
    }

  private:
    HANDLE handle_;
    bool pipe_;
};

std::mutex opener_lock;
PortOpener installed_opener;

}  // namespace

std::string serial_port_path(const std::string& name) {
    if (name.rfind("\\\\", 0) == 0) {
        return name;
    }
    std::string path = "\\\\.\\" + name;
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return path;
}

std::unique_ptr<SerialPort> open_tty_port(const std::string& path, PortOpen& result) {
    result = PortOpen::open_failed;
    const auto open = [&] {
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handle = open();
    // The stand-in's pipe is busy for a moment after its last client left,
    // until its thread listens again; a pipe another client holds stays busy.
    for (int tries = 0;
         handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY && tries < 5;
         ++tries) {
        WaitNamedPipeA(path.c_str(), 100);
        handle = open();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        // A COM port another program holds answers "access denied".
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
            error == ERROR_PIPE_BUSY) {
            result = PortOpen::busy;
        }
        return nullptr;
    }
    if (GetFileType(handle) == FILE_TYPE_PIPE) {
        // Writes that take what fits, so a device that stops reading cannot
        // hold the link past the write bound.
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        SetNamedPipeHandleState(handle, &mode, nullptr, nullptr);
        result = PortOpen::ok;
        return std::make_unique<ComPort>(handle, true);
    }
    // The port is used as the driver opens it (a USB virtual port has no line
    // settings that matter); only the time-outs of a polled port are applied.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteBoundMs;
    if (!SetCommTimeouts(handle, &timeouts)) {
        CloseHandle(handle);
        result = PortOpen::setup_failed;
        return nullptr;
    }
    result = PortOpen::ok;
    return std::make_unique<ComPort>(handle, false);
}

std::unique_ptr<SerialPort> open_serial_port(const std::string& path, PortOpen& result) {
    PortOpener opener;
    {
        std::lock_guard<std::mutex> hold(opener_lock);
        opener = installed_opener;
    }
    return opener ? opener(path, result) : open_tty_port(path, result);
}

void use_port_opener(PortOpener opener) {
    std::lock_guard<std::mutex> hold(opener_lock);
    installed_opener = std::move(opener);
}

}  // namespace korvan::platform
