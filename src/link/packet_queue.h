// The two outgoing queues of complete frames: command_queue (commands, answers
// and the login packet, each written once) and block_queue (the "B" frames of a
// firmware upload, each kept until the device acknowledges it).
//
// The server thread pushes and clears; the link thread takes entries and pops.
// Each queue's own lock guards its entries, its retry state and its login
// fields, and is held only inside these member functions; nothing else is taken
// while it is held. Entries are handed out as copies, so a clear from the
// server thread never pulls bytes from under a write in progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "link/frames.h"

namespace korvan {

// What the block branch of the send step does next (see PacketQueue::next_block).
enum class BlockTurn {
    none,       // nothing queued
    first,      // a new upload begins: write its first block
    retry,      // the last block got no receipt: write it again
    next,       // the last block was acknowledged and popped: write the next one
    finished,   // the end marker was acknowledged: the queue is empty now
    abandoned,  // the third try of one block failed: the queue was emptied
};

// What a command-queue entry is. Commands are written once; the blocks of a
// configuration write and its closing "EC" stay at the front until the device
// acknowledges them, so that a lost or refused one can be written again.
enum class EntryKind : std::uint8_t {
    command,
    config_block,
    config_end,
};

// A copy of the front entry, taken under the lock.
struct FrontEntry {
    Bytes frame;
    EntryKind kind = EntryKind::command;
    std::uint64_t id = 0;  // unique per queued entry, for pop_if
};

class PacketQueue {
  public:
    // Appends a copy of a complete frame.
    void push(std::span<const std::uint8_t> frame, EntryKind kind = EntryKind::command);
    // Builds a "B" frame of `payload` (length field: payload size + 5) and
    // appends it; false for a payload above 507 bytes.
    bool push_block(std::span<const std::uint8_t> payload);
    // Copies the first entry into `out`; false (and `out` emptied) when empty.
    bool front(Bytes& out) const;
    bool front(FrontEntry& out) const;
    // Drops the first entry if any; returns whether the queue is empty afterwards.
    bool pop();
    // Drops the first entry only if it is still entry `id` (a clear from the
    // server thread may have replaced it meanwhile); returns whether it did.
    bool pop_if(std::uint64_t id);
    // Drops every entry; num_try = 0, start = false. Returns how many there were.
    std::size_t clear();
    // Drops the entries of a configuration write; returns how many there were.
    std::size_t drop_config_write();
    // Entries of a configuration write still queued.
    std::size_t config_write_entries() const;
    bool empty() const;
    std::size_t size() const;

    // A new upload: the entries become `frames`, num_try = 0, start = true, in
    // one step, so the link thread never sees the new blocks without `start`.
    void replace_with_upload(std::vector<Bytes> frames);

    // One decision of the block branch, taken in one hold of the lock: starts
    // an upload, counts a retry or pops the acknowledged block, and copies the
    // block to write into `frame` (empty for none, finished and abandoned).
    // `tries` is num_try after the decision.
    BlockTurn next_block(bool last_acknowledged, Bytes& frame, int& tries);

    // Command queue only: login state of a pending login.
    std::atomic<bool> login_sent{false};
    std::atomic<bool> login_refused{false};
    std::atomic<int> login_polls{0};

    // Block queue only: re-sends of the current block, and "a new upload was
    // queued and has not begun". Changed only under the lock.
    std::atomic<int> num_try{0};
    std::atomic<bool> start{false};

  private:
    struct Entry {
        Bytes frame;
        EntryKind kind = EntryKind::command;
        std::uint64_t id = 0;
    };
    void append(Bytes frame, EntryKind kind);

    mutable std::mutex lock_;
    std::deque<Entry> entries_;
    std::uint64_t next_id_ = 1;
};

// Frames of commands, answers and the login ("queue" in the journal).
extern PacketQueue command_queue;
// Frames of a file transfer ("bbqueue" in the journal).
extern PacketQueue block_queue;

// A block is written at most this many times.
constexpr int kBlockTries = 3;

}  // namespace korvan
