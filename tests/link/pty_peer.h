// A scripted device on the master side of a pseudo-terminal: it cuts what the
// link writes into packets, keeps them, and answers every packet that is not a
// receipt with the OK receipt at once. Runs its own thread until stopped or
// until the link side goes away.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/frames.h"
#include "platform/pty.h"

namespace korvan::test {

class PtyPeer {
  public:
    explicit PtyPeer(int master) : master_(master) {}
    ~PtyPeer() { stop(); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    void start() {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool send(std::string_view bytes) {
        std::lock_guard<std::mutex> hold(write_lock_);
        return platform::pty_write(master_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
    }

    std::vector<Bytes> packets() const {
        std::lock_guard<std::mutex> hold(lock_);
        return packets_;
    }

    std::size_t count(std::uint8_t type) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::size_t n = 0;
        for (const Bytes& packet : packets_) {
            n += packet.size() > 4 && packet[4] == type ? 1 : 0;
        }
        return n;
    }

  private:
    void run() {
        FrameReader reader;
        std::uint8_t buffer[4096];
        while (running_) {
            std::size_t got = 0;
            const platform::PtyRead result =
                platform::pty_read(master_, buffer, sizeof buffer, 20, got);
            if (result == platform::PtyRead::timeout) {
                continue;
            }
            if (result != platform::PtyRead::data) {
                break;  // the link closed its side
            }
            std::vector<Bytes> fresh;
            std::vector<FrameEvent> events;
            read_frames(reader, {buffer, got}, fresh, events);
            for (Bytes& packet : fresh) {
                const bool receipt = packet.size() > 4 && packet[4] == 'A';
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    packets_.push_back(std::move(packet));
                }
                if (!receipt) {
                    send(receipt_ok);
                }
            }
        }
    }

    int master_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::mutex write_lock_;
    std::vector<Bytes> packets_;
};

}  // namespace korvan::test
