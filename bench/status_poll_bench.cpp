// The status poll in every state the page meets, each beside the connected
// poll measured in the same run (this machine is shared, so ratios count):
//   connected   korvan with the stand-in's port open and telemetry flowing;
//   no port, 0 / 2 / 8 candidates   free pseudo-terminals passed with --port;
//   no port, 8 candidates, and another process holding as many open files as
//               the descriptor limit allows (every listing walks them all).
// First the listing itself, timed in this process: the tty listing alone, and
// a whole listing of 8 candidates (what the watch thread does at most once a
// second), without and with that process.
// For each state: latency of a statusdevice on a fresh loopback connection (median,
// p99) and korvan's CPU per answer. Then, in the two 8-candidate states,
// korvan's CPU over `cpu_seconds` while it is polled once a second as the
// idle page does.
//
//   status_poll_bench [polls=500] [cpu_seconds=60] [korvan] [korvan-devsim] [workdir]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/port_discovery.h"
#include "platform/pty.h"
#include "platform/socket.h"
#include "process_measures.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvan::bench::cpu_ns;
using korvan::bench::percentile;
using korvan::test::ChildProcess;

constexpr auto kExchangeLimit = std::chrono::seconds(5);
constexpr int kWarmUpPolls = 20;
constexpr auto kPollPause = std::chrono::milliseconds(5);

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Answer {
    bool ok = false;
    double ms = 0;  // connect, request, whole answer, close: what the page pays
    std::string body;
};

Answer get(std::uint16_t port, std::string_view query) {
    Answer answer;
    const std::string request = "GET /tuning/device?id=-1&" + std::string(query) +
                                " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
    const auto start = Clock::now();
    int error = 0;
    const auto fd = korvan::platform::connect_loopback(port, error);
    if (fd == korvan::platform::kNoSocket) {
        return answer;
    }
    std::string reply;
    if (korvan::platform::send_all(fd, request.data(), request.size(), error)) {
        char buffer[16384];
        while (Clock::now() - start < kExchangeLimit) {
            if (korvan::platform::wait_readable(fd, 50, error) !=
                korvan::platform::WaitResult::ready) {
                continue;
            }
            const long got = korvan::platform::receive_some(fd, buffer, sizeof buffer);
            if (got <= 0) {
                answer.ok = got == 0 && reply.rfind("HTTP/1.1 200", 0) == 0;
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    answer.ms = ms_between(start, Clock::now());
    korvan::platform::close_socket(fd);
    const std::size_t body = reply.find("\r\n\r\n");
    answer.body = body == std::string::npos ? "" : reply.substr(body + 4);
    return answer;
}

struct Options {
    int polls = 500;
    int cpu_seconds = 60;
    std::string korvan = KORVAN_BINARY;
    std::string devsim = KORVAN_DEVSIM_BINARY;
    std::string workdir = KORVAN_SOURCE_DIR;
};

Options parse(int argc, char** argv) {
    Options options;
    if (argc > 1) {
        options.polls = std::max(1, std::atoi(argv[1]));
    }
    if (argc > 2) {
        options.cpu_seconds = std::max(0, std::atoi(argv[2]));
    }
    if (argc > 3) {
        options.korvan = argv[3];
    }
    if (argc > 4) {
        options.devsim = argv[4];
    }
    if (argc > 5) {
        options.workdir = argv[5];
    }
    return options;
}

// A korvan child listing `ports`, with a lock folder of its own.
class Korvan {
  public:
    Korvan(const Options& options, const std::vector<std::string>& ports) {
        std::vector<std::string> argv = {options.korvan,   "--headless", "--no-browser",
                                         "--idle-timeout", "120",        "--workdir",
                                         options.workdir};
        for (const std::string& port : ports) {
            argv.push_back("--port");
            argv.push_back(port);
        }
        process_ =
            std::make_unique<ChildProcess>(argv, korvan::test::isolated_env(runtime_.path()));
        const std::string address = process_->read_stdout_line(std::chrono::seconds(10));
        const std::size_t colon = address.rfind(':');
        if (address.rfind("http://", 0) == 0 && colon != std::string::npos) {
            port_ = static_cast<std::uint16_t>(std::atoi(address.c_str() + colon + 1));
            // As the page does first: no port, so every report lists the ports.
            get(port_, "cmd=11");
        }
    }
    ~Korvan() { process_->kill_now(); }
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return process_->pid(); }

  private:
    korvan::test::TempDir runtime_;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

struct Row {
    double median = 0;
    double p99 = 0;
    double cpu_us = 0;  // korvan's, per answer
    int failed = 0;
};

Row measure(const Korvan& korvan, int polls, const std::vector<std::string>& expect) {
    for (int i = 0; i < kWarmUpPolls; ++i) {
        get(korvan.port(), "statusdevice");
    }
    Row row;
    std::vector<double> latency;
    const double cpu_before = cpu_ns(korvan.pid());
    for (int i = 0; i < polls; ++i) {
        std::this_thread::sleep_for(kPollPause);
        const Answer answer = get(korvan.port(), "statusdevice");
        const bool shown = std::all_of(expect.begin(), expect.end(), [&](const std::string& text) {
            return answer.body.find(text) != std::string::npos;
        });
        if (!answer.ok || !shown) {
            ++row.failed;
            continue;
        }
        latency.push_back(answer.ms);
    }
    const double cpu_after = cpu_ns(korvan.pid());
    row.median = percentile(latency, 0.5);
    row.p99 = percentile(latency, 0.99);
    if (!latency.empty() && cpu_before >= 0 && cpu_after >= 0) {
        row.cpu_us = (cpu_after - cpu_before) / 1000.0 / static_cast<double>(latency.size());
    }
    return row;
}

// korvan's share of one core while polled once a second for `seconds`.
double idle_page_cpu_percent(const Korvan& korvan, int seconds) {
    const double cpu_before = cpu_ns(korvan.pid());
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        get(korvan.port(), "statusdevice");
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const double cpu_after = cpu_ns(korvan.pid());
    return (cpu_after - cpu_before) / 1e6 / ms_between(start, Clock::now()) * 100.0;
}

// A process that opens /dev/null as often as its descriptor limit allows and
// waits; its pid and the number of files it holds.
pid_t start_file_holder(long& files) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        long count = 0;
        while (open("/dev/null", O_RDONLY) >= 0) {
            ++count;
        }
        (void)!write(ready[1], &count, sizeof count);
        pause();
        _exit(0);
    }
    close(ready[1]);
    files = 0;
    (void)!read(ready[0], &files, sizeof files);
    close(ready[0]);
    return pid;
}

// Median time of `runs` calls of `work`, in ms.
template <typename Work>
double median_ms(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(ms_between(start, Clock::now()));
    }
    return percentile(times, 0.5);
}

void print_row(const char* label, const Row& row, const Row& reference) {
    std::printf("| %s | %.3f ms | %.3f ms | %.2f | %.0f us | %d |\n", label, row.median, row.p99,
                reference.median > 0 ? row.median / reference.median : 0.0, row.cpu_us, row.failed);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::vector<korvan::platform::PtyPair> candidates(8);
    for (auto& pty : candidates) {
        if (!korvan::platform::open_pty(pty)) {
            std::fprintf(stderr, "no pseudo-terminal to spare\n");
            return 1;
        }
    }
    const auto first = [&](std::size_t n) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < n; ++i) {
            paths.push_back(candidates[i].slave_path);
        }
        return paths;
    };

    korvan::PortDiscoverySetup setup;
    setup.extra_ports = first(8);
    const auto listing = [&] { return korvan::list_usable_ports(setup); };
    std::printf("tty listing (this machine's /sys/class/tty): %.3f ms median of 200\n",
                median_ms(200, [&] { korvan::port_candidates(korvan::PortDiscoverySetup{}); }));
    std::printf("whole listing, 8 candidates: %.3f ms median of 50\n", median_ms(50, listing));

    Row connected;
    {
        ChildProcess devsim({options.devsim, "--workdir", options.workdir}, {});
        const std::string pty = devsim.read_stdout_line(std::chrono::seconds(5));
        Korvan korvan(options, {pty});
        if (pty.empty() || korvan.port() == 0) {
            std::fprintf(stderr, "korvan or korvan-devsim did not start\n");
            return 1;
        }
        get(korvan.port(), "cmd=11&com=" + pty);
        const auto start = Clock::now();
        while (get(korvan.port(), "statusdevice").body.find("\"ident\":\"\"") !=
                   std::string::npos &&
               Clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        connected = measure(korvan, options.polls, {"\"ident\":\""});
        devsim.kill_now();
    }

    // Every answer must show no port and list exactly the free candidates.
    const auto no_port = [&](std::size_t n) {
        std::string com = "\"com\":[";
        for (const std::string& path : first(n)) {
            com += (com.back() == '[' ? "\"" : ",\"") + path + "\"";
        }
        return std::vector<std::string>{"\"status\":\"1\"", com + "]"};
    };
    std::printf("statusdevice, %d polls each, one every %lld ms, fresh connection each\n\n",
                options.polls, static_cast<long long>(kPollPause.count()));
    std::printf("| State | Median | p99 | Median / connected | korvan CPU per answer | Failed |\n");
    std::printf("|---|---|---|---|---|---|\n");
    print_row("connected (reference)", connected, connected);
    for (const std::size_t n : {0u, 2u, 8u}) {
        Korvan korvan(options, first(n));
        const std::string label = "no port open, " + std::to_string(n) + " candidates";
        print_row(label.c_str(), measure(korvan, options.polls, no_port(n)), connected);
    }
    long files = 0;
    const pid_t holder = start_file_holder(files);
    const double holder_listing_ms = median_ms(20, listing);
    {
        Korvan korvan(options, first(8));
        const std::string label = "no port open, 8 candidates, another process holding " +
                                  std::to_string(files) + " files";
        print_row(label.c_str(), measure(korvan, options.polls, no_port(8)), connected);
        std::printf(
            "\nwhole listing, 8 candidates, another process holding %ld files: %.3f ms "
            "median of 20\n",
            files, holder_listing_ms);
        if (options.cpu_seconds > 0) {
            std::printf(
                "\nkorvan CPU, polled once a second for %d s, no port open, 8 candidates:\n",
                options.cpu_seconds);
            std::printf("  with the %ld-file process: %.2f %% of a core\n", files,
                        idle_page_cpu_percent(korvan, options.cpu_seconds));
        }
    }
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    if (options.cpu_seconds > 0) {
        Korvan korvan(options, first(8));
        std::printf("  without it: %.2f %% of a core\n",
                    idle_page_cpu_percent(korvan, options.cpu_seconds));
    }
    for (auto& pty : candidates) {
        korvan::platform::pty_close(pty.master);
    }
    return 0;
}
