// Helpers shared by the test programs: temporary folders, a plain HTTP client
// over loopback, free port ranges, and child processes with captured output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"

namespace korvan {
class debug_msg;
class PacketQueue;
}  // namespace korvan

namespace korvan::test {

// The text of every record `journal` holds, time stamps removed; empties it.
std::vector<std::string> take_journal_texts(debug_msg& journal);

// The frames waiting on `queue`, oldest first, as text; takes them off.
std::vector<std::string> take_queued_frames(PacketQueue& queue);

// Puts every process-wide link and device variable back to its start: port
// closed, queues and transfers empty, device state reset, journals quiet.
void reset_link_and_device();

// A fresh folder under the temp directory, removed with its content at the end.
// Paths are UTF-8 text, as the program keeps them.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes `content` to path()/relative, creating folders on the way.
    void write(const std::string& relative, std::string_view content) const;

  private:
    std::string path_;
};

// A machine's disks as the drive listing reads them, laid out in a temp folder
// the way KORVAN_DRIVES_ROOT expects: dev/ nodes, sys/block/<disk>/removable
// (with <disk>/<partition>/ for a partition), by-label/ links, a mounts file.
class FakeDrives {
  public:
    // Adds the device node `node`: the disk itself, or a partition of `disk`.
    void add_device(const std::string& disk, const std::string& node, bool removable) const;
    // A label link named `link_name` (as the system escapes it) to `node`.
    void add_label(const std::string& node, const std::string& link_name) const;
    // Appends a mounts line for dev/<node> at `mount_field` (escaped as the
    // mounts file escapes it); the folder itself is the caller's.
    void mount(const std::string& node, const std::string& mount_field,
               const std::string& type = "vfat");
    // Appends a line as it is (e.g. a pseudo file system).
    void add_mounts_line(const std::string& line);

    const std::string& root() const { return dir_.path(); }
    platform::DriveSources sources() const;

  private:
    TempDir dir_;
    std::string mounts_;
};

// Sends `request` to 127.0.0.1:port and returns everything read until the
// server closes the connection (or `timeout` passes).
std::string http_exchange(std::uint16_t port, std::string_view request,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A GET with the headers a same-origin page sends.
std::string http_get(std::uint16_t port, std::string_view target);

// The first port of `count` consecutive loopback ports that are free now.
std::uint16_t free_port_range(int count);

// A socket listening on 127.0.0.1:port, closed on destruction.
class PortBlocker {
  public:
    explicit PortBlocker(std::uint16_t port);
    ~PortBlocker();
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

#ifndef _WIN32
// A child process with standard output and standard error captured.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // For tests that signal the child themselves (SIGTERM, SIGINT).
    pid_t pid() const { return pid_; }
    // Reads standard output until a full line arrives; empty on time-out or end.
    std::string read_stdout_line(std::chrono::milliseconds timeout);
    // Waits for the exit; returns the exit status, or -1 on time-out.
    int wait_exit(std::chrono::milliseconds timeout);
    bool running();
    // Everything the child wrote on standard error so far (after it ended: all).
    std::string stderr_text();
    void kill_now();

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string out_buffer_;
    std::string err_buffer_;
};
#endif

// Environment for a korvan child: its own lock folder so that tests run side by side.
std::map<std::string, std::string> isolated_env(const std::string& runtime_dir);

}  // namespace korvan::test
