// Windows has no pseudo-terminals: the stand-in device serves a named pipe
// (\\.\pipe\korvan-line-<process>-<n>) instead, which Korvan opens by that
// name like a port (serial_port_win32.cpp). The "master" number is a key into
// a table of the pipes this process serves. One client at a time: while one
// is connected, other openers get "busy", as an exclusive port would.
#include <windows.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/pty.h"

namespace korvan::platform {
namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;

struct PipeLine {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE connect_event = nullptr;
    HANDLE io_event = nullptr;
    OVERLAPPED connect{};
    bool listening = false;
    bool connected = false;
    // Reads and writes come from one thread at a time per line (the device's
    // own thread), but close may come from another.
    std::mutex lock;
};

std::mutex table_lock;
std::map<int, std::shared_ptr<PipeLine>> lines;
int next_key = 1;
long pipes_made = 0;

std::shared_ptr<PipeLine> line_of(int master) {
    std::lock_guard<std::mutex> hold(table_lock);
    const auto found = lines.find(master);
    return found == lines.end() ? nullptr : found->second;
}

// Waits for the next client without blocking.
void listen(PipeLine& line) {
    line.connected = false;
    line.listening = false;
    ResetEvent(line.connect_event);
    line.connect = OVERLAPPED{};
    line.connect.hEvent = line.connect_event;
    if (ConnectNamedPipe(line.pipe, &line.connect)) {
        line.connected = true;
        return;
    }
    switch (GetLastError()) {
        case ERROR_IO_PENDING:
            line.listening = true;
            break;
        case ERROR_PIPE_CONNECTED:
            line.connected = true;
            break;
        default:
            // A client came and went before we listened: start afresh.
            DisconnectNamedPipe(line.pipe);
            if (!ConnectNamedPipe(line.pipe, &line.connect) && GetLastError() == ERROR_IO_PENDING) {
                line.listening = true;
            }
            break;
    }
}

// The client left: drop it and wait for the next one.
void hang_up(PipeLine& line) {
    DisconnectNamedPipe(line.pipe);
    listen(line);
}

bool peer_present(PipeLine& line) {
    if (!line.connected && line.listening) {
        DWORD ignored = 0;
        if (GetOverlappedResult(line.pipe, &line.connect, &ignored, FALSE)) {
            line.listening = false;
            line.connected = true;
        } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
            hang_up(line);
        }
    }
    return line.connected;
}

bool is_hang_up(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

// One overlapped transfer waited for at most `timeout_ms` (INFINITE allowed).
// Returns the system error (0 on success, WAIT_TIMEOUT when cut off).
DWORD transfer(PipeLine& line, bool writing, void* bytes, DWORD length, DWORD timeout_ms,
               DWORD& done) {
    done = 0;
    OVERLAPPED io{};
    io.hEvent = line.io_event;
    ResetEvent(line.io_event);
    const BOOL finished = writing ? WriteFile(line.pipe, bytes, length, nullptr, &io)
                                  : ReadFile(line.pipe, bytes, length, nullptr, &io);
    if (!finished && GetLastError() != ERROR_IO_PENDING) {
        return GetLastError();
    }
    if (!finished && WaitForSingleObject(line.io_event, timeout_ms) == WAIT_TIMEOUT) {
        CancelIoEx(line.pipe, &io);
        GetOverlappedResult(line.pipe, &io, &done, TRUE);
        return WAIT_TIMEOUT;
    }
    if (!GetOverlappedResult(line.pipe, &io, &done, TRUE)) {
        return GetLastError();
    }
    return 0;
}

}  // namespace

bool open_pty(PtyPair& pty) {
    const std::string name = "\\\\.\\pipe\\korvan-line-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(InterlockedIncrement(&pipes_made));
    auto line = std::make_shared<PipeLine>();
    line->pipe = CreateNamedPipeA(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (line->pipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    line->connect_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    line->io_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (line->connect_event == nullptr || line->io_event == nullptr) {
        CloseHandle(line->pipe);
        return false;
    }
    listen(*line);
    std::lock_guard<std::mutex> hold(table_lock);
    pty.master = next_key++;
    pty.slave_path = name;
    lines[pty.master] = std::move(line);
    return true;
}

PtyRead pty_read(int master, std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                 std::size_t& got) {
    got = 0;
    const std::shared_ptr<PipeLine> line = line_of(master);
    if (!line) {
        return PtyRead::error;
    }
    std::lock_guard<std::mutex> hold(line->lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!peer_present(*line)) {
            return PtyRead::closed;
        }
        DWORD waiting = 0;
        if (!PeekNamedPipe(line->pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
            hang_up(*line);
            return PtyRead::closed;
        }
        if (waiting > 0) {
            DWORD done = 0;
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, waiting));
            const DWORD error = transfer(*line, false, buffer, wanted, INFINITE, done);
            if (error != 0) {
                if (is_hang_up(error)) {
                    hang_up(*line);
                    return PtyRead::closed;
                }
                return PtyRead::error;
            }
            got = done;
            return PtyRead::data;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return PtyRead::timeout;
        }
        // A pipe has nothing to wait on for "readable"; a short sleep keeps
        // the answer within a millisecond or two.
        Sleep(1);
    }
}

PtyWrite pty_write_within(int master, const std::uint8_t* bytes, std::size_t length,
                          int timeout_ms) {
    const std::shared_ptr<PipeLine> line = line_of(master);
    if (!line) {
        return PtyWrite::error;
    }
    std::lock_guard<std::mutex> hold(line->lock);
    if (!peer_present(*line)) {
        return PtyWrite::closed;
    }
    std::size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (sent < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const DWORD wait =
            timeout_ms < 0 ? INFINITE : static_cast<DWORD>(std::max<long long>(left.count(), 0));
        DWORD done = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(length - sent, kPipeBuffer));
        const DWORD error =
            transfer(*line, true, const_cast<std::uint8_t*>(bytes + sent), part, wait, done);
        sent += done;
        if (error == WAIT_TIMEOUT) {
            return PtyWrite::stalled;
        }
        if (error != 0) {
            if (is_hang_up(error)) {
                hang_up(*line);
                return PtyWrite::closed;
            }
            return PtyWrite::error;
        }
    }
    return PtyWrite::written;
}

bool pty_write(int master, const std::uint8_t* bytes, std::size_t length) {
    return pty_write_within(master, bytes, length, -1) == PtyWrite::written;
}

void pty_close(int master) {
    std::shared_ptr<PipeLine> line;
    {
        std::lock_guard<std::mutex> hold(table_lock);
        const auto found = lines.find(master);
        if (found == lines.end()) {
            return;
        }
        line = found->second;
        lines.erase(found);
    }
    std::lock_guard<std::mutex> hold(line->lock);
    CancelIoEx(line->pipe, nullptr);
    DisconnectNamedPipe(line->pipe);
    CloseHandle(line->pipe);
    CloseHandle(line->connect_event);
    CloseHandle(line->io_event);
}

}  // namespace korvan::platform
