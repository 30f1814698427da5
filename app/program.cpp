#include "app/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "config/product_data.h"
#include "core/data_folder.h"
#include "core/flags.h"
#include "core/utf8_path.h"
#include "link/link_thread.h"
#include "link/port_discovery.h"
#include "link/port_list.h"
#include "platform/browser.h"
#include "platform/console.h"
#include "platform/executable_path.h"
#include "platform/instance_lock.h"
#include "ui/journal.h"
#include "ui/record_text.h"
#include "web/drive_list.h"
#include "web/server.h"
#include "web/static_files.h"

namespace korvan {
namespace {

constexpr auto kMainLoopPeriod = std::chrono::milliseconds(500);
// How long the stop waits for the server thread to finish the request it may
// be serving before the process ends without it.
constexpr auto kServerGrace = std::chrono::seconds(2);

// Without a window nobody drains the error journals. They are printed at once
// on request; otherwise only the latest are kept, to be printed if the program
// has to stop on an error, so they do not grow for the life of the program.
class ErrorJournalDrain {
  public:
    explicit ErrorJournalDrain(bool echo) : echo_(echo) {}

    void drain() {
        std::vector<DebugRecord> records;
        for (debug_msg* journal : {&pk7_error_journal, &json_error_journal}) {
            journal->take_all(records);
            for (DebugRecord& record : records) {
                // Each record as its poster encoded it, printed in UTF-8.
                std::string line = record_utf8(record);
                if (echo_) {
                    std::fprintf(stderr, "%s\n", line.c_str());
                } else {
                    kept_.push_back(std::move(line));
                    if (kept_.size() > kKept) {
                        kept_.pop_front();
                    }
                }
            }
        }
    }

    void print_kept() {
        for (const std::string& line : kept_) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        kept_.clear();
    }

  private:
    static constexpr std::size_t kKept = 50;
    bool echo_;
    std::deque<std::string> kept_;
};

// Serial ports named by the user: --port options, then KORVAN_PORTS.
std::vector<std::string> extra_ports(const RunOptions& options) {
    std::vector<std::string> ports = options.ports;
    if (const char* listed = std::getenv("KORVAN_PORTS")) {
        for (std::string& port : split_port_list(listed)) {
            ports.push_back(std::move(port));
        }
    }
    return ports;
}

// KORVAN_DRIVES_ROOT points the drive list at a prepared tree (mounts file,
// sys/ and by-label/), so drive writes can be tried without a real stick.
void choose_drive_sources() {
    if (const char* root = std::getenv("KORVAN_DRIVES_ROOT")) {
        const std::string base = root;
        use_drive_sources({base + "/mounts", base + "/sys", base + "/by-label"});
    }
}

// A second start shows the technician the page of the copy that runs, at the
// address that copy left beside its lock (checked: only a page address of ours).
void open_running_copy_page(const std::string& address_path) {
    std::string address;
    if (platform::read_instance_address(address_path, address) && is_page_address(address)) {
        platform::launch_browser(address);
    }
}

// Makes the folder that holds js/, devs/ and data/ the working directory; all
// of them are read by relative paths. False when --workdir cannot be used.
bool enter_data_folder(const std::string& workdir_option) {
    std::error_code error;
    const std::string current = utf8_of_path(std::filesystem::current_path(error));
    const std::string executable = platform::executable_path();
    const DataFolder data = choose_data_folder(workdir_option, current, executable);
    if (data.source == DataFolderSource::none) {
        // Started as before, so the API still answers; the page is what is missing.
        const std::string installed = installed_data_folder(executable);
        std::fprintf(stderr,
                     "No js/ folder in %s nor in %s: the page cannot be served (see --workdir)\n",
                     data.path.c_str(),
                     installed.empty() ? "the data beside the program" : installed.c_str());
        // The browser gets a page that says the same.
        set_web_folder_places(data.path + "/js" +
                              (installed.empty() ? "" : "\n" + installed + "/js"));
        return true;
    }
    // An empty path (text that is no UTF-8) fails here like a missing folder.
    std::filesystem::current_path(path_from_utf8(data.path), error);
    if (error) {
        std::fprintf(stderr, "Cannot use %s as working directory: %s\n", data.path.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int run_program(const RunOptions& options, const StartHook& before_start,
                const MainLoop& main_loop) {
    const std::string lock_path = platform::default_instance_lock_path();
    const platform::InstanceLockResult lock = platform::acquire_instance_lock(lock_path);
    const std::string address_path = platform::instance_address_path(lock_path);
    if (lock == platform::InstanceLockResult::already_running) {
        if (!options.no_browser) {
            open_running_copy_page(address_path);
        }
        std::fprintf(stderr, "The program is already running\n");
        std::fflush(stderr);
        if (!options.headless) {
            // Started from the menu, the technician sees no stream: say it in a box too.
            platform::show_start_message("The program is already running");
        }
        return 1;
    }
    if (lock == platform::InstanceLockResult::failed) {
        std::fprintf(stderr, "Cannot create the single-instance lock %s\n",
                     platform::default_instance_lock_path().c_str());
        return 1;
    }
    if (!enter_data_folder(options.workdir)) {
        return 2;
    }
    // An address left by an earlier run is stale until our server has bound.
    platform::publish_instance_address(address_path, "");
    idle_timeout = options.idle_timeout;
    load_product_data("data");
    std::vector<std::string> ports = extra_ports(options);
    std::string start_error;
    if (before_start && !before_start(ports, start_error)) {
        std::fprintf(stderr, "%s\n", start_error.c_str());
        return 1;
    }
    set_extra_ports(ports);
    choose_drive_sources();
    pk7_error_journal.set_enabled(true);
    json_error_journal.set_enabled(true);

    std::thread link_thread(link_thread_main);
    std::thread port_watch(port_watch_main);
    std::promise<int> server_done;
    std::future<int> server_finished = server_done.get_future();
    ServerSettings settings;
    settings.launch_browser = !options.no_browser;
    settings.on_bound = [address_path](std::uint16_t port) {
        std::printf("%s\n", page_address(port).c_str());
        std::fflush(stdout);
        platform::publish_instance_address(address_path, page_address(port));
    };
    // After the address line, which stays alone on the first line for scripts.
    settings.on_browser_failed = [](const std::string& address) {
        std::printf("No browser could be opened: open %s in a browser\n", address.c_str());
        std::fflush(stdout);
    };
    std::thread server_thread([settings, done = std::move(server_done)]() mutable {
        done.set_value(server_thread_main(settings));
    });

    ErrorJournalDrain errors(options.journal);
    if (main_loop) {
        // The window shows the error journals itself; what it has not taken by
        // the end is still printed below when the server could not start.
        main_loop();
    }
    // Without a window, or after one that could not be shown, the program goes
    // on until stop_flag.
    while (!stop_flag) {
        std::this_thread::sleep_for(kMainLoopPeriod);
        errors.drain();
    }
    server_thread.detach();
    link_thread.join();
    wake_port_watch();
    port_watch.join();
    platform::publish_instance_address(address_path, "");
    const bool server_ended = server_finished.wait_for(kServerGrace) == std::future_status::ready;
    // A server that could not start is the one failure a user must always see.
    const bool server_failed = server_ended && server_finished.get() != 0;
    errors.drain();
    if (server_failed) {
        errors.print_kept();
        std::fprintf(stderr, "Korvan could not start its web server on ports %d to %d\n",
                     ServerSettings{}.first_port,
                     ServerSettings{}.first_port + ServerSettings{}.port_attempts - 1);
        std::fflush(stderr);
        return 3;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (!server_ended) {
        // The server is still inside a request: end without running static
        // destructors, so it never touches a destroyed object.
        std::_Exit(0);
    }
    return 0;
}

}  // namespace korvan
