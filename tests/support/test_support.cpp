/*
 * Implements the shared test helpers: draining a journal or packet queue into plain strings,
 * resetting the process-wide link and device globals between tests, a self-removing temporary
 * folder, a fake drive tree built on that folder, a loopback HTTP client and a search for free
 * consecutive ports. FakeDrives writes every file through its TempDir, so all its paths sit under
 * root() and are removed with it. The mounts file is rewritten whole from mounts_ each time a line
 * is added. free_port_range probes with PortBlocker objects that close when they leave scope, so a
 * range it returns was free only at the moment of the check. http_get only builds a request and
 * hands it to http_exchange.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/flags.h"
#include "core/utf8_path.h"
#include "device/device_state.h"
#include "device/transfer_outcomes.h"
#include "link/link_state.h"
#include "link/link_steps.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/socket.h"
#include "ui/journal.h"

namespace korvan::test {

// take_all moves every record out, so the journal is empty afterwards; substr(14) drops the
// 12-character stamp and its two spaces, e.g. "10:00:00.000  ok" becomes "ok".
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

// front and pop repeat until front reports nothing, so frames come out oldest first and the queue
// ends empty; each frame's bytes are copied into a string unchanged.
std::vector<std::string> take_queued_frames(PacketQueue& queue) {
    std::vector<std::string> frames;
    Bytes frame;
    while (queue.front(frame)) {
        frames.emplace_back(frame.begin(), frame.end());
        queue.pop();
    }
    return frames;
}

// Besides the reset and clear calls, the login fields, pending flags, received packets and console
// flag are set back by hand, so a test starts from the same values whatever ran before it.
void reset_link_and_device() {
    close_port();
    reset_transfers();
    reset_link_state();
    frame_reader = FrameReader{};
    command_queue.clear();
    block_queue.clear();
    command_queue.login_sent = false;
    command_queue.login_refused = false;
    command_queue.login_polls = 0;
    reset_all(device);
    device.pending_n1 = false;
    device.pending_n2 = false;
    device.pending_n5 = false;
    device.received_packets.clear();
    console_shown = false;
    pk7_journal.set_enabled(false);
    pk7_error_journal.set_enabled(true);  // also empties it
}

// At most 100 tries; create_directory returns false for a folder that already exists, so a name
// already taken is skipped, and the loop ends once path_ is set. If every try fails, path_ stays
// empty.
TempDir::TempDir() {
    // A new folder with a random name; creating it fails if another test took it.
    std::mt19937_64 random(std::random_device{}());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
        const std::filesystem::path candidate =
            base / ("korvan-test-" + std::to_string(random() % 100000000000ULL));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            // generic_u8string gives forward slashes and UTF-8 bytes, copied byte for byte into
            // the std::string path_.
            const std::u8string text = candidate.generic_u8string();
            path_.assign(text.begin(), text.end());
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_from_utf8(path_), ignored);
}

// Parent folders are made first and trunc replaces any earlier content, e.g.
// write("sys/block/sda/removable", "1\n") creates sys/block/sda before the file.
void TempDir::write(const std::string& relative, std::string_view content) const {
    const std::filesystem::path file = path_from_utf8(path_) / path_from_utf8(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// For disk "sda" and node "sda1" this also writes sys/block/sda/sda1/partition; when node equals
// disk, only the empty dev node and the removable flag are written.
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
    // The link target is the absolute path of dev/<node> under root(); create_symlink throws if a
    // link of that name already exists.
    std::filesystem::create_symlink(root() + "/dev/" + node, root() + "/by-label/" + link_name);
}

void FakeDrives::mount(const std::string& node, const std::string& mount_field,
                       const std::string& type) {
    // Gives e.g. "<root>/dev/sdb1 /media/x vfat rw 0 0", the six space-separated fields of a
    // mounts line.
    add_mounts_line(root() + "/dev/" + node + " " + mount_field + " " + type + " rw 0 0");
}

// mounts_ keeps every line so far in the order added, and the file is rewritten from it each time.
void FakeDrives::add_mounts_line(const std::string& line) {
    mounts_ += line + "\n";
    dir_.write("mounts", mounts_);
}

platform::DriveSources FakeDrives::sources() const {
    return {root() + "/mounts", root() + "/sys", root() + "/by-label"};
}

// Returns empty text when the connection fails. Waiting 50 ms at a time lets the deadline be
// checked between waits; a wait that is not ready loops again, and a receive of zero or less ends
// the read. With the default 10 s that is at most about 200 waits.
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

// For target "/" on port 8080 the request is "GET / HTTP/1.1\r\nHost:
// localhost:8080\r\nSec-Fetch-Site: same-origin\r\n\r\n", sent with the default time-out.
std::string http_get(std::uint16_t port, std::string_view target) {
    std::string request = "GET ";
    request += target;
    request += " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
               "\r\nSec-Fetch-Site: same-origin\r\n\r\n";
    return http_exchange(port, request);
}

// Each try picks a first port from 20000 to 40000 and binds count ports in turn, e.g. 25000,
// 25001, 25002 for count 3, stopping at the first that fails. Every probe closes before the next
// opens. After 200 failed tries the result is 0.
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

// Only XDG_RUNTIME_DIR is in the map.
std::map<std::string, std::string> isolated_env(const std::string& runtime_dir) {
    return {{"XDG_RUNTIME_DIR", runtime_dir}};
}

}  // namespace korvan::test
