#include "support/test_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "link/packet_queue.h"
#include "platform/socket.h"
#include "ui/journal.h"

extern char** environ;

namespace korvan::test {

std::vector<std::string> take_journal_texts(debug_msg& journal) {
    std::vector<DebugRecord> records;
    journal.take_all(records);
    std::vector<std::string> texts;
    for (const DebugRecord& record : records) {
        // The stamp is "hh:mm:ss.mmm" and two spaces.
        texts.push_back(record.text.substr(14));
    }
    return texts;
}

std::vector<std::string> take_queued_frames(PacketQueue& queue) {
    std::vector<std::string> frames;
    Bytes frame;
    while (queue.front(frame)) {
        frames.emplace_back(frame.begin(), frame.end());
        queue.pop();
    }
    return frames;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& relative, std::string_view content) const {
    const std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void FakeDrives::add_device(const std::string& disk, const std::string& node,
                            bool removable) const {
    dir_.write("dev/" + node, "");
    dir_.write("sys/block/" + disk + "/removable", removable ? "1\n" : "0\n");
    if (node != disk) {
        dir_.write("sys/block/" + disk + "/" + node + "/partition", "1\n");
    }
}

void FakeDrives::add_label(const std::string& node, const std::string& link_name) const {
    std::filesystem::create_directories(root() + "/by-label");
    std::filesystem::create_symlink(root() + "/dev/" + node, root() + "/by-label/" + link_name);
}

void FakeDrives::mount(const std::string& node, const std::string& mount_field,
                       const std::string& type) {
    add_mounts_line(root() + "/dev/" + node + " " + mount_field + " " + type + " rw 0 0");
}

void FakeDrives::add_mounts_line(const std::string& line) {
    mounts_ += line + "\n";
    dir_.write("mounts", mounts_);
}

platform::DriveSources FakeDrives::sources() const {
    return {root() + "/mounts", root() + "/sys", root() + "/by-label"};
}

std::string http_exchange(std::uint16_t port, std::string_view request,
                          std::chrono::milliseconds timeout) {
    int error = 0;
    const platform::SocketHandle fd = platform::connect_loopback(port, error);
    if (fd == platform::kNoSocket) {
        return {};
    }
    platform::send_all(fd, request.data(), request.size(), error);
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        if (platform::wait_readable(fd, 50, error) != platform::WaitResult::ready) {
            continue;
        }
        const long got = platform::receive_some(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    platform::close_socket(fd);
    return reply;
}

std::string http_get(std::uint16_t port, std::string_view target) {
    std::string request = "GET ";
    request += target;
    request += " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
               "\r\nSec-Fetch-Site: same-origin\r\n\r\n";
    return http_exchange(port, request);
}

PortBlocker::PortBlocker(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

PortBlocker::~PortBlocker() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::uint16_t free_port_range(int count) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 40000);
    for (int tries = 0; tries < 200; ++tries) {
        const auto first = static_cast<std::uint16_t>(pick(random));
        bool all_free = true;
        for (int i = 0; i < count && all_free; ++i) {
            PortBlocker probe(static_cast<std::uint16_t>(first + i));
            all_free = probe.ok();
        }
        if (all_free) {
            return first;
        }
    }
    return 0;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        merged[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto& [key, value] : env) {
        merged[key] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [key, value] : merged) {
        env_text.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    kill_now();
    close(out_fd_);
    close(err_fd_);
}

namespace {

void drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string ChildProcess::read_stdout_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain(out_fd_, out_buffer_);
        const std::size_t newline = out_buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = out_buffer_.substr(0, newline);
            out_buffer_.erase(0, newline + 1);
            return line;
        }
        if (std::chrono::steady_clock::now() >= deadline || !running()) {
            drain(out_fd_, out_buffer_);
            return {};
        }
        pollfd entry{out_fd_, POLLIN, 0};
        poll(&entry, 1, 20);
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        drain(err_fd_, err_buffer_);
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return reaped_ ? status_ : -1;
}

std::string ChildProcess::stderr_text() {
    drain(err_fd_, err_buffer_);
    return err_buffer_;
}

void ChildProcess::kill_now() {
    if (running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

std::map<std::string, std::string> isolated_env(const std::string& runtime_dir) {
    return {{"XDG_RUNTIME_DIR", runtime_dir}};
}

}  // namespace korvan::test
