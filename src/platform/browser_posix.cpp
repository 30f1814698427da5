#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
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
    const int first = start_detached("xdg-open", url);
    if (first == 0) {
        result.launched = true;
        return result;
    }
    result.first_failure = failure_name(first);
    result.launched = start_detached("sensible-browser", url) == 0;
    return result;
}

}  // namespace korvan::platform
