// The parts of the test support that stand on POSIX: a port held by a plain
// socket, and child processes with their output captured.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/test_support.h"

// The parent's environment, read to build the child's before the given overrides are applied.
extern char** environ;

namespace korvan::test {

PortBlocker::PortBlocker(std::uint16_t port) {
    // Binding and listening on loopback keeps the port occupied for the blocker's lifetime; if
    // either fails the socket is closed and fd_ becomes -1, which the destructor checks.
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

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        // If a pipe cannot be made, no child is started.
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but dup2 in the child puts their write ends on descriptors 1
    // and 2, which are not, so the child keeps only its stdout and stderr.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // The parent's variables are parsed into a map and then overridden by env, so the child gets
    // one entry per name, sorted by name; an entry without '=' gets an empty value.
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
    // These pointers refer into env_text, which lives until posix_spawn has returned.
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // args[0] is used as the program's path as given, with no search of PATH.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the write ends are closed so the read ends reach end of file once the
    // child exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    // Non-blocking reads let drain stop when the pipe is empty instead of waiting.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    kill_now();
    close(out_fd_);
    close(err_fd_);
}

namespace {

// Appends everything readable now; stops at end of file or when a non-blocking read has nothing
// and returns -1.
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

// Returns the first complete line without its newline, keeping later text buffered; returns empty
// text on timeout or once the child has exited with no full line, polling 20 ms between tries.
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
    // A reaped child is never waited for again; the status is the exit code or 128 plus the
    // signal, so SIGKILL (9) gives 137.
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
        // Draining stderr while waiting keeps the child from blocking on a full pipe.
        drain(err_fd_, err_buffer_);
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Gives -1 on timeout or when no child ran.
    return reaped_ ? status_ : -1;
}

std::string ChildProcess::stderr_text() {
    drain(err_fd_, err_buffer_);
    return err_buffer_;
}

void ChildProcess::kill_now() {
    if (running()) {
        // The blocking waitpid reaps the killed child so it does not linger as a zombie; reaped_
        // then makes running() return false.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

}  // namespace korvan::test
