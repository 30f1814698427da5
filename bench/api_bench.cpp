// The JSON API from outside, as the web page drives it: korvan and the
// stand-in device run as child processes, every request goes over a fresh
// loopback connection. Measures
//   1. statusdevice polls against a connected device with telemetry flowing:
//      answers per second, median and 99th-percentile latency;
//   2. the same polls, one every 5 ms as a page paces them, first alone, then
//      while three careless or hostile clients stay open all along: one that
//      connected and sends nothing, a POST that trickles a byte every half
//      second, and one that asked for a 32 MiB file and never reads it; the
//      goal is figures close to those without them;
//   3. a 64 KiB configuration file upload (POST cmd=4): time from the first
//      byte sent to the answer, and to the configuration being loaded (its
//      last key readable through configstate=);
//   4. the paced polls under each flood of a hostile-client run (64, 200 and
//      1,000 idle connections, 64 reconnecting slowloris clients, 64 trickling
//      POSTs, 64 clients not reading a 4 MiB file, six concurrent 63 MiB and
//      24 MiB POSTs): median, p99 and korvan's largest resident memory;
//   5. statusdevice polls with the port closed, while the page waits for a
//      device and every report lists the usable ports afresh.
// korvan runs under the descriptor limit of a desktop session (1024, through
// prlimit when it is there), so its connection table is the usual 960.
// Each phase also reports korvan's CPU time per answer. korvan runs in a copy
// of the work folder that also holds the large file.
//
//   api_bench [polls=2000] [posts=10] [korvan] [korvan-devsim] [workdir]
#include <algorithm>
#include <atomic>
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

#include "platform/socket.h"
#include "process_measures.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvan::bench::cpu_ns;
using korvan::bench::percentile;
using korvan::test::ChildProcess;

constexpr auto kExchangeLimit = std::chrono::seconds(5);
constexpr auto kPollPhaseLimit = std::chrono::seconds(120);
constexpr auto kPostPhaseLimit = std::chrono::seconds(120);
constexpr auto kLoadLimit = std::chrono::seconds(10);
constexpr std::size_t kConfigBytes = 64 * 1024;
constexpr int kWarmUpPolls = 20;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Exchange {
    bool complete = false;      // the whole answer arrived and the server closed
    Clock::time_point sent_at;  // the first request byte went out
    double first_byte_ms = 0;   // from sent_at to the first answer byte
    double total_ms = 0;        // from before the connect to the close: what a poll costs
    std::string reply;
};

// One request on a fresh connection.
Exchange exchange(std::uint16_t port, std::string_view request) {
    Exchange result;
    const auto start = Clock::now();
    int error = 0;
    const korvan::platform::SocketHandle fd = korvan::platform::connect_loopback(port, error);
    if (fd == korvan::platform::kNoSocket) {
        return result;
    }
    result.sent_at = Clock::now();
    if (!korvan::platform::send_all(fd, request.data(), request.size(), error)) {
        korvan::platform::close_socket(fd);
        return result;
    }
    const auto deadline = start + kExchangeLimit;
    char buffer[16384];
    while (Clock::now() < deadline) {
        if (korvan::platform::wait_readable(fd, 50, error) != korvan::platform::WaitResult::ready) {
            continue;
        }
        const long got = korvan::platform::receive_some(fd, buffer, sizeof buffer);
        if (got <= 0) {
            result.complete = got == 0;
            break;
        }
        if (result.reply.empty()) {
            result.first_byte_ms = ms_between(result.sent_at, Clock::now());
        }
        result.reply.append(buffer, static_cast<std::size_t>(got));
    }
    result.total_ms = ms_between(start, Clock::now());
    korvan::platform::close_socket(fd);
    return result;
}

std::string get_request(std::uint16_t port, std::string_view target) {
    std::string request = "GET ";
    request += target;
    request += " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
    return request;
}

std::string post_request(std::uint16_t port, std::string_view target, std::string_view body) {
    std::string request = "POST ";
    request += target;
    request += " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
               "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return request;
}

bool ok_json(const Exchange& answer) {
    return answer.complete && answer.reply.rfind("HTTP/1.1 200", 0) == 0 &&
           answer.reply.find("\"result\"") != std::string::npos;
}

// The status report once telemetry has named the device. The identification
// sits near the end of the report, so it is looked for from there.
bool telemetry_shown(const Exchange& answer) {
    return ok_json(answer) && answer.reply.rfind("\"ident\":\"") != std::string::npos &&
           answer.reply.rfind("\"ident\":\"\"") == std::string::npos;
}

// The status report with no port open: the page waits for a device.
bool no_connection_shown(const Exchange& answer) {
    return ok_json(answer) && answer.reply.find("\"status\":\"1\"") != std::string::npos;
}

// Microseconds of server CPU per item between two cpu_ns readings.
double cpu_us_per(double before, double after, std::size_t items) {
    if (before < 0 || after < 0 || items == 0) {
        return 0;
    }
    return (after - before) / 1000.0 / static_cast<double>(items);
}

struct Spread {
    double min = 0, median = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles.
Spread spread(const std::vector<double>& values) {
    Spread s;
    if (values.empty()) {
        return s;
    }
    s.min = *std::min_element(values.begin(), values.end());
    s.median = percentile(values, 0.5);
    s.p99 = percentile(values, 0.99);
    s.max = *std::max_element(values.begin(), values.end());
    return s;
}

// A configuration file of exactly `size` bytes: a header line, then
// "keyN-<tag>N" lines; the last line is padded to the size. `last_key` and
// `last_value` name the line written last.
std::string configuration_text(std::size_t size, const std::string& tag, std::string& last_key,
                               std::string& last_value) {
    std::string text = "api_bench configuration\r\n";
    for (int n = 0;; ++n) {
        const std::string key = "key" + std::to_string(n);
        std::string value = tag + std::to_string(n);
        const std::size_t line = key.size() + 1 + value.size() + 2;
        // Room for one more line of the same shape after this one, or pad this one.
        if (text.size() + 2 * line > size) {
            value.append(size - text.size() - line, 'x');
            text += key + "-" + value + "\r\n";
            last_key = key;
            last_value = value;
            return text;
        }
        text += key + "-" + value + "\r\n";
    }
}

struct Options {
    int polls = 2000;
    int posts = 10;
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
        options.posts = std::max(0, std::atoi(argv[2]));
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

std::uint16_t port_of_address(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    if (address.rfind("http://", 0) != 0 || colon == std::string::npos) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::atoi(address.c_str() + colon + 1));
}

// Polls until `done` holds for an answer to `target`; the time it took, or a
// negative value when `limit` passed first.
template <typename Done>
double poll_until(std::uint16_t port, std::string_view target, Clock::time_point from,
                  Clock::duration limit, Done done) {
    const std::string request = get_request(port, target);
    while (Clock::now() - from < limit) {
        if (done(exchange(port, request))) {
            return ms_between(from, Clock::now());
        }
    }
    return -1;
}

// True when every poll got the answer `accept` looks for.
bool run_polls(std::uint16_t port, pid_t server, const char* label, int polls,
               bool (*accept)(const Exchange&),
               std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    const std::string request = get_request(port, "/tuning/device?id=-1&statusdevice");
    for (int i = 0; i < kWarmUpPolls; ++i) {
        exchange(port, request);
    }
    std::vector<double> latency;
    latency.reserve(static_cast<std::size_t>(polls));
    int failed = 0;
    std::size_t answer_bytes = 0;
    const double cpu_before = cpu_ns(server);
    const auto start = Clock::now();
    for (int i = 0; i < polls && Clock::now() - start < kPollPhaseLimit; ++i) {
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
        const Exchange answer = exchange(port, request);
        if (!accept(answer)) {
            ++failed;
            continue;
        }
        latency.push_back(answer.total_ms);
        answer_bytes = answer.reply.size();
    }
    const double seconds = ms_between(start, Clock::now()) / 1000.0;
    const double cpu_after = cpu_ns(server);
    double sum = 0;
    for (const double ms : latency) {
        sum += ms;
    }
    const Spread s = spread(latency);
    std::printf("%s: %zu answers (%d failed) in %.3f s, %.0f answers/s, %zu bytes each\n", label,
                latency.size(), failed, seconds, static_cast<double>(latency.size()) / seconds,
                answer_bytes);
    std::printf("%s: latency ms min %.3f, median %.3f, mean %.3f, p99 %.3f, max %.3f\n", label,
                s.min, s.median, latency.empty() ? 0.0 : sum / static_cast<double>(latency.size()),
                s.p99, s.max);
    std::printf("%s: korvan CPU (all threads) %.1f us per answer\n", label,
                cpu_us_per(cpu_before, cpu_after, latency.size()));
    return failed == 0 && static_cast<int>(latency.size()) == polls;
}

// True when every upload was answered and loaded.
bool run_posts(std::uint16_t port, pid_t server, int posts) {
    std::vector<double> answered;
    std::vector<double> loaded;
    int failed = 0;
    const double cpu_before = cpu_ns(server);
    const auto phase_start = Clock::now();
    for (int round = 0; round < posts && Clock::now() - phase_start < kPostPhaseLimit; ++round) {
        std::string last_key;
        std::string last_value;
        // A value of its own in every round, so a load is never mistaken for the previous one.
        std::string tag = std::to_string(round);
        tag += 'v';
        const std::string body = configuration_text(kConfigBytes, tag, last_key, last_value);
        const std::string request = post_request(port, "/tuning/device?id=-1&cmd=4", body);
        const Exchange answer = exchange(port, request);
        if (!ok_json(answer) || answer.reply.find("\"ok\"") == std::string::npos) {
            ++failed;
            continue;
        }
        const std::string expected = "\"value\":\"" + last_value + "\"";
        const double load_ms =
            poll_until(port, "/tuning/device?id=-1&configstate=" + last_key, answer.sent_at,
                       kLoadLimit, [&](const Exchange& state) {
                           return ok_json(state) && state.reply.find(expected) != std::string::npos;
                       });
        if (load_ms < 0) {
            ++failed;
            continue;
        }
        answered.push_back(answer.first_byte_ms);
        loaded.push_back(load_ms);
    }
    const Spread a = spread(answered);
    const Spread l = spread(loaded);
    std::printf("config POST: %zu bytes, %zu of %d rounds loaded (%d failed)\n", kConfigBytes,
                loaded.size(), posts, failed);
    std::printf("config POST: first byte sent to answer ms min %.3f, median %.3f, max %.3f\n",
                a.min, a.median, a.max);
    std::printf("config POST: first byte sent to loaded ms min %.3f, median %.3f, max %.3f\n",
                l.min, l.median, l.max);
    std::printf("config POST: korvan CPU (all threads) %.1f us per round (upload, load, polls)\n",
                cpu_us_per(cpu_before, cpu_ns(server), loaded.size()));
    return failed == 0 && static_cast<int>(loaded.size()) == posts;
}

constexpr std::string_view kLargeFile = "/bench-large.js";
constexpr std::string_view kFloodFile = "/bench-flood.js";
constexpr std::size_t kFloodFileBytes = 4 * 1024 * 1024;
constexpr std::size_t kLargeFileBytes = 32 * 1024 * 1024;

// The three clients of phase 2, each replaced by a fresh one before the
// server's deadline for it would close it, so all three are open all along.
class CarelessClients {
  public:
    explicit CarelessClients(std::uint16_t port) : port_(port), thread_([this] { run(); }) {}
    ~CarelessClients() {
        stop_ = true;
        thread_.join();
        for (Client* client : {&silent_, &trickling_, &not_reading_}) {
            korvan::platform::close_socket(client->socket);
        }
    }
    CarelessClients(const CarelessClients&) = delete;
    CarelessClients& operator=(const CarelessClients&) = delete;

  private:
    struct Client {
        korvan::platform::SocketHandle socket = korvan::platform::kNoSocket;
        Clock::time_point opened;
    };

    void renew(Client& client, Clock::duration life, std::string_view first_bytes) {
        const auto now = Clock::now();
        if (client.socket != korvan::platform::kNoSocket && now - client.opened < life) {
            return;
        }
        int error = 0;
        const korvan::platform::SocketHandle fresh =
            korvan::platform::connect_loopback(port_, error);
        if (fresh != korvan::platform::kNoSocket && !first_bytes.empty()) {
            korvan::platform::send_all(fresh, first_bytes.data(), first_bytes.size(), error);
        }
        korvan::platform::close_socket(client.socket);
        client.socket = fresh;
        client.opened = now;
    }

    void run() {
        const std::string host = "Host: localhost:" + std::to_string(port_) + "\r\n";
        const std::string trickle_head = "POST /tuning/device?id=-1&cmd=4 HTTP/1.1\r\n" + host +
                                         "Content-Length: 1000000\r\n\r\n";
        const std::string large_get =
            "GET " + std::string(kLargeFile) + " HTTP/1.1\r\n" + host + "\r\n";
        auto last_byte = Clock::now();
        while (!stop_) {
            // Within the server's 5 s for a header, 60 s for a request and 30 s
            // for sending an answer.
            renew(silent_, std::chrono::seconds(4), "");
            renew(trickling_, std::chrono::seconds(50), trickle_head);
            renew(not_reading_, std::chrono::seconds(25), large_get);
            if (Clock::now() - last_byte > std::chrono::milliseconds(500)) {
                int error = 0;
                korvan::platform::send_all(trickling_.socket, "x", 1, error);
                last_byte = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::uint16_t port_;
    Client silent_;
    Client trickling_;
    Client not_reading_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A copy of the work folder's js/, devs/ and data/ with the large file added.
bool prepare_workdir(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const char* folder : {"js", "devs", "data"}) {
        fs::copy(fs::path(from) / folder, fs::path(to) / folder, fs::copy_options::recursive,
                 error);
        if (error) {
            return false;
        }
    }
    std::ofstream flood_file(to + "/js" + std::string(kFloodFile), std::ios::binary);
    flood_file << std::string(kFloodFileBytes, 'F');
    std::ofstream large(to + "/js" + std::string(kLargeFile), std::ios::binary);
    const std::string block(1024 * 1024, 'L');
    for (std::size_t written = 0; written < kLargeFileBytes; written += block.size()) {
        large.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(large);
}

// ---- Floods: the page's poll while hostile or careless clients hold the server.

// Resident memory of process `pid` now, in MiB (0 when unreadable).
double rss_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

struct PollFigures {
    Spread latency;
    int answered = 0;
    int failed = 0;
    double rss_max_mib = 0;
};

// At least `polls` statusdevice polls one every `pause`, as the page makes
// them, for at least `lasting`, with the server's memory sampled along the way.
PollFigures paced_polls(std::uint16_t port, pid_t server, int polls,
                        std::chrono::milliseconds pause, Clock::duration lasting = {}) {
    const std::string request = get_request(port, "/tuning/device?id=-1&statusdevice");
    std::vector<double> latency;
    PollFigures figures;
    const auto start = Clock::now();
    for (int i = 0; i < polls || Clock::now() - start < lasting; ++i) {
        std::this_thread::sleep_for(pause);
        const Exchange answer = exchange(port, request);
        if (telemetry_shown(answer)) {
            latency.push_back(answer.total_ms);
            ++figures.answered;
        } else {
            // An unanswered poll counts at the full wait the page gave it.
            latency.push_back(ms_between(Clock::now() - kExchangeLimit, Clock::now()));
            ++figures.failed;
        }
        if (i % 10 == 0) {
            figures.rss_max_mib = std::max(figures.rss_max_mib, rss_mib(server));
        }
    }
    figures.rss_max_mib = std::max(figures.rss_max_mib, rss_mib(server));
    figures.latency = spread(latency);
    return figures;
}

// How one flooding client behaves.
struct FloodKind {
    std::string first_bytes;            // sent on connecting
    bool trickle = false;               // one more byte every half second
    Clock::duration renew_after{};      // replaced by a fresh connection after this (0: never)
    bool reconnect_when_closed = true;  // the server closed it: at once a fresh one
};

// `count` clients of one kind held open all along by one thread: each is
// replaced when the server closes it (read to its end) or when its time is up.
class SocketFlood {
  public:
    SocketFlood(std::uint16_t port, std::size_t count, FloodKind kind)
        : port_(port), kind_(std::move(kind)), slots_(count) {
        for (Slot& slot : slots_) {
            open(slot);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~SocketFlood() {
        stop_ = true;
        thread_.join();
        for (Slot& slot : slots_) {
            korvan::platform::close_socket(slot.socket);
        }
    }
    SocketFlood(const SocketFlood&) = delete;
    SocketFlood& operator=(const SocketFlood&) = delete;

    std::size_t reconnects() const { return reconnects_; }

  private:
    struct Slot {
        korvan::platform::SocketHandle socket = korvan::platform::kNoSocket;
        Clock::time_point opened;
        Clock::time_point last_byte;
    };

    void open(Slot& slot) {
        korvan::platform::close_socket(slot.socket);
        int error = 0;
        slot.socket = korvan::platform::connect_loopback(port_, error);
        slot.opened = slot.last_byte = Clock::now();
        if (slot.socket != korvan::platform::kNoSocket && !kind_.first_bytes.empty()) {
            korvan::platform::send_all(slot.socket, kind_.first_bytes.data(),
                                       kind_.first_bytes.size(), error);
        }
    }

    void run() {
        std::vector<korvan::platform::SocketWait> waits(slots_.size());
        char buffer[4096];
        while (!stop_) {
            const auto now = Clock::now();
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                waits[i] = {slots_[i].socket, kind_.reconnect_when_closed, false, false, false};
            }
            int error = 0;
            korvan::platform::wait_sockets(waits, 20, error);
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                Slot& slot = slots_[i];
                bool renew =
                    slot.socket == korvan::platform::kNoSocket ||
                    (kind_.renew_after.count() > 0 && now - slot.opened > kind_.renew_after);
                if (waits[i].readable) {
                    // An answer (a refusal) or the end: take it, then a fresh one.
                    const long got =
                        korvan::platform::receive_some(slot.socket, buffer, sizeof buffer);
                    renew = renew || got <= 0;
                }
                if (renew) {
                    open(slot);
                    ++reconnects_;
                } else if (kind_.trickle && now - slot.last_byte > std::chrono::milliseconds(500)) {
                    korvan::platform::send_all(slot.socket, "x", 1, error);
                    slot.last_byte = now;
                }
            }
        }
    }

    std::uint16_t port_;
    FloodKind kind_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> reconnects_{0};
    std::thread thread_;
};

// `count` clients, each posting `body_bytes` as fast as the server takes them,
// again and again; counts how each was answered.
class PostFlood {
  public:
    PostFlood(std::uint16_t port, int count, std::size_t body_bytes)
        : port_(port), body_(body_bytes, 'p') {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this] { run(); });
        }
    }
    ~PostFlood() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    PostFlood(const PostFlood&) = delete;
    PostFlood& operator=(const PostFlood&) = delete;

    std::string answers() const {
        return std::to_string(ok_.load()) + " taken, " + std::to_string(too_large_.load()) +
               " 413, " + std::to_string(busy_.load()) + " 503";
    }

  private:
    void run() {
        const std::string head =
            "POST /tuning/device?id=-1&put HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) +
            "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
        char buffer[4096];
        while (!stop_) {
            int error = 0;
            const korvan::platform::SocketHandle fd =
                korvan::platform::connect_loopback(port_, error);
            if (fd == korvan::platform::kNoSocket) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            korvan::platform::send_all(fd, head.data(), head.size(), error);
            // A refusal closes the connection: the send fails, the answer is there.
            for (std::size_t at = 0; at < body_.size() && !stop_; at += 1 << 20) {
                if (!korvan::platform::send_all(fd, body_.data() + at,
                                                std::min<std::size_t>(1 << 20, body_.size() - at),
                                                error)) {
                    break;
                }
            }
            std::string reply;
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < deadline && reply.size() < 64) {
                if (korvan::platform::wait_readable(fd, 50, error) !=
                    korvan::platform::WaitResult::ready) {
                    continue;
                }
                const long got = korvan::platform::receive_some(fd, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                reply.append(buffer, static_cast<std::size_t>(got));
            }
            korvan::platform::close_socket(fd);
            if (reply.rfind("HTTP/1.1 200", 0) == 0) {
                ++ok_;
            } else if (reply.rfind("HTTP/1.1 413", 0) == 0) {
                ++too_large_;
            } else if (reply.rfind("HTTP/1.1 503", 0) == 0) {
                ++busy_;
            }
        }
    }

    std::uint16_t port_;
    std::string body_;
    std::atomic<bool> stop_{false};
    std::atomic<int> ok_{0}, too_large_{0}, busy_{0};
    std::vector<std::thread> threads_;
};

void print_flood_row(const char* label, const PollFigures& figures, const std::string& note) {
    std::printf("| %s | %.2f | %.2f | %.2f | %d | %.1f | %s |\n", label, figures.latency.median,
                figures.latency.p99, figures.latency.max, figures.failed, figures.rss_max_mib,
                note.c_str());
    std::fflush(stdout);
}

// One row per flood of the hostile-client run: the page's poll (median, p99,
// max; failed polls counted at the full 5 s) and korvan's largest resident
// memory while it lasted. True when every poll was answered.
bool run_floods(std::uint16_t port, pid_t server, int polls) {
    const auto paced = std::chrono::milliseconds(5);
    // Longer than the server's 5 s for a header: slow clients are closed and
    // come back while the page polls.
    const auto lasting = std::chrono::seconds(8);
    const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
    // Each flood is given a moment to be in place, and the server a moment to
    // close what is left of the one before.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); };
    std::printf("\n| Flood | poll median ms | p99 ms | max ms | failed | RSS MiB | clients |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    bool all = true;
    settle();
    PollFigures clean = paced_polls(port, server, polls, paced, lasting);
    print_flood_row("none (clean)", clean, "");
    all = all && clean.failed == 0;
    for (const std::size_t count : {64, 200, 1000}) {
        PollFigures figures;
        std::size_t renewed = 0;
        {
            // Silent, each replaced before the server's 5 s for a header runs out.
            SocketFlood flood(port, count, {"", false, std::chrono::seconds(4), true});
            settle();
            figures = paced_polls(port, server, polls, paced, lasting);
            renewed = flood.reconnects();
        }
        const std::string label = std::to_string(count) + " idle connections";
        print_flood_row(label.c_str(), figures, std::to_string(renewed) + " reconnects");
        all = all && figures.failed == 0;
        settle();
    }
    const std::vector<std::pair<const char*, FloodKind>> kinds = {
        {"64 slowloris, reconnecting when closed",
         {"GET / HTTP/1.1\r\n" + host + "X-Slow: ", true, {}, true}},
        {"64 trickling same-origin POSTs",
         {"POST /tuning/device?id=-1&put HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\n\r\n",
          true, std::chrono::seconds(50), true}},
        {"64 not reading a 4 MiB file",
         {"GET " + std::string(kFloodFile) + " HTTP/1.1\r\n" + host + "\r\n", false,
          std::chrono::seconds(25), false}},
    };
    for (const auto& [label, kind] : kinds) {
        PollFigures figures;
        std::size_t renewed = 0;
        {
            SocketFlood flood(port, 64, kind);
            settle();
            figures = paced_polls(port, server, polls, paced, lasting);
            renewed = flood.reconnects();
        }
        print_flood_row(label, figures, std::to_string(renewed) + " reconnects");
        all = all && figures.failed == 0;
        settle();
    }
    for (const std::size_t mib : {63, 24}) {
        PollFigures figures;
        std::string answers;
        {
            PostFlood flood(port, 6, mib * 1024 * 1024);
            settle();
            figures = paced_polls(port, server, polls, paced, lasting);
            answers = flood.answers();
        }
        const std::string label = "6 concurrent " + std::to_string(mib) + " MiB POSTs";
        print_flood_row(label.c_str(), figures, answers);
        all = all && figures.failed == 0;
        settle();
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    korvan::test::TempDir runtime;  // a lock folder of its own: another korvan may be running
    korvan::test::TempDir workdir;
    if (!prepare_workdir(options.workdir, workdir.path())) {
        std::fprintf(stderr, "cannot copy the work folder %s\n", options.workdir.c_str());
        return 1;
    }

    ChildProcess devsim({options.devsim, "--workdir", options.workdir}, {});
    const std::string pty = devsim.read_stdout_line(std::chrono::seconds(5));
    if (pty.empty()) {
        std::fprintf(stderr, "korvan-devsim did not start: %s\n", devsim.stderr_text().c_str());
        return 1;
    }
    std::vector<std::string> command = {
        options.korvan, "--headless", "--no-browser", "--idle-timeout", "60",
        "--port",       pty,          "--workdir",    workdir.path()};
    if (std::filesystem::exists("/usr/bin/prlimit")) {
        command.insert(command.begin(), {"/usr/bin/prlimit", "--nofile=1024:1024"});
    }
    ChildProcess server(command, korvan::test::isolated_env(runtime.path()));
    const std::uint16_t port = port_of_address(server.read_stdout_line(std::chrono::seconds(5)));
    if (port == 0) {
        std::fprintf(stderr, "korvan did not start: %s\n", server.stderr_text().c_str());
        return 1;
    }
    const std::string connect = "/tuning/device?id=-1&cmd=11&com=" + pty;
    const auto connect_start = Clock::now();
    if (!ok_json(exchange(port, get_request(port, connect)))) {
        std::fprintf(stderr, "cannot connect %s\n", pty.c_str());
        return 1;
    }
    const double telemetry_ms = poll_until(port, "/tuning/device?id=-1&statusdevice", connect_start,
                                           std::chrono::seconds(10), telemetry_shown);
    if (telemetry_ms < 0) {
        std::fprintf(stderr, "no telemetry in the status report within 10 s\n");
        return 1;
    }
    std::printf("korvan on port %u, device on %s, telemetry shown %.0f ms after connecting\n",
                static_cast<unsigned>(port), pty.c_str(), telemetry_ms);

    bool all_answered =
        run_polls(port, server.pid(), "statusdevice", options.polls, telemetry_shown);
    // The page's own pace: a poll every few milliseconds, long enough for the
    // trickle and the clients' renewals to happen during the phase.
    const auto paced = std::chrono::milliseconds(5);
    all_answered = run_polls(port, server.pid(), "statusdevice every 5 ms", options.polls,
                             telemetry_shown, paced) &&
                   all_answered;
    {
        const CarelessClients careless(port);
        // Until all three are in place (the large answer read and partly sent).
        std::this_thread::sleep_for(std::chrono::seconds(1));
        all_answered =
            run_polls(port, server.pid(), "statusdevice every 5 ms, 3 careless clients open",
                      options.polls, telemetry_shown, paced) &&
            all_answered;
    }
    all_answered = run_floods(port, server.pid(), std::max(100, options.polls / 5)) && all_answered;
    all_answered = run_posts(port, server.pid(), options.posts) && all_answered;

    // Closing the port leaves the page polling for a device: every report then
    // lists the usable ports afresh.
    if (!ok_json(exchange(port, get_request(port, "/tuning/device?id=-1&cmd=11")))) {
        std::fprintf(stderr, "cannot close the port\n");
        return 1;
    }
    all_answered = run_polls(port, server.pid(), "statusdevice, no port open",
                             std::max(1, options.polls / 4), no_connection_shown) &&
                   all_answered;
    server.kill_now();
    devsim.kill_now();
    return all_answered ? 0 : 2;
}
