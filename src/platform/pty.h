// Pseudo-terminals: the stand-in device sits on the master side and Korvan
// opens the slave side exactly as it would open a USB serial port. Windows has
// none: there the line is a named pipe served by this process, the "master"
// is a number standing for it and the slave path is the pipe's name
// (\\.\pipe\korvan-line-...), which Korvan opens as a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvan::platform {

struct PtyPair {
    int master = -1;
    std::string slave_path;  // e.g. /dev/pts/3; on Windows the pipe's name
};

// Opens a new pseudo-terminal in raw mode (no echo, no line editing, no CR/LF
// translation). The slave side is not kept open, so the peer that opens it is
// its only user. False when the system has none to give.
bool open_pty(PtyPair& pty);

enum class PtyRead { data, timeout, closed, error };

// Waits up to `timeout_ms` and reads what is there (at most `capacity` bytes).
// `closed` means no process has the slave side open (hang-up).
PtyRead pty_read(int master, std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                 std::size_t& got);

// Writes everything; false when the pseudo-terminal is gone.
bool pty_write(int master, const std::uint8_t* bytes, std::size_t length);

enum class PtyWrite { written, closed, stalled, error };

// Writes everything unless no process has the slave side open (closed: nothing
// is written, so a later opener never receives stale bytes) or the peer leaves
// the bytes unread for `timeout_ms` (stalled: part may have been written).
// Never blocks longer than that, so a peer that stops reading cannot hang the
// writer.
PtyWrite pty_write_within(int master, const std::uint8_t* bytes, std::size_t length,
                          int timeout_ms);

void pty_close(int master);

}  // namespace korvan::platform
