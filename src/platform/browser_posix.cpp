#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/browser.h"

extern char** environ;

namespace korvan::platform {
namespace {

std::string failure_name(int error) {
    switch (error) {
        case ENOENT:
            return "ERROR_FILE_NOT_FOUND";
        case ENOTDIR:
            return "ERROR_PATH_NOT_FOUND";
        case EACCES:
        case EPERM:
            return "SE_ERR_ACCESSDENIED";
        case ENOMEM:
            return "SE_ERR_OOM";
        case ENOEXEC:
            return "ERROR_BAD_FORMAT";
        case EAGAIN:
            return "The operating system is out of memory or resources";
        default:
            return "unknown";
    }
}

// How long an opener gets to say it failed. xdg-open hands the address to the
// browser and ends at once, with status 3 or 4 when there is none to hand it to;
// one still running after this has a browser in front of the user.
constexpr auto kOpenerVerdictWait = std::chrono::seconds(3);

// Starts `program url` and waits for its verdict: "" when the browser is
// taken to be open, else the name of the failure.
std::string run_opener(const std::string& program, const std::string& url) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()),
                               nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return failure_name(error);
    }
    const auto give_up = std::chrono::steady_clock::now() + kOpenerVerdictWait;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                return "";
            }
            return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                     : std::string("ended by a signal");
        }
        if (ended < 0 && errno != EINTR) {
            return "";
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            // A browser may live much longer than the call; reap it whenever it ends.
            std::thread([pid] {
                int late = 0;
                while (waitpid(pid, &late, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int start_detached(const std::string& program, const std::string& argument) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return error;
    }
    // A browser may live much longer than the call; reap it whenever it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

BrowserLaunch launch_browser(const std::string& url) {
    BrowserLaunch result;
    result.first_failure = run_opener("xdg-open", url);
    if (result.first_failure.empty()) {
        result.launched = true;
        return result;
    }
    result.launched = run_opener("sensible-browser", url).empty();
    return result;
}

}  // namespace korvan::platform
