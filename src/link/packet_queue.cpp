/*
 * Implements the two frame queues: every member holds the queue's own mutex for its whole body,
 * and entries leave only as copies. Each appended entry takes the next id from next_id_, and
 * pop_if compares against it so the link thread drops only the entry it wrote. An upload starts
 * with replace_with_upload, which sets start, and then goes on through repeated next_block calls
 * that write, retry or advance until the queue empties or kBlockTries is reached.
 */
#include "link/packet_queue.h"

#include <algorithm>

#include "link/link_thread.h"

namespace korvan {

PacketQueue command_queue;
PacketQueue block_queue;

namespace {

bool is_config_write(EntryKind kind) {
    return kind == EntryKind::config_block || kind == EntryKind::config_end;
}

}  // namespace

void PacketQueue::append(Bytes frame, EntryKind kind) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back({std::move(frame), kind, next_id_++});
    }
    // The link thread is woken after the lock is released, so wake_lock is never taken inside
    // lock_.
    wake_link_thread();
}

void PacketQueue::push(std::span<const std::uint8_t> frame, EntryKind kind) {
    append(Bytes(frame.begin(), frame.end()), kind);
}

bool PacketQueue::push_block(std::span<const std::uint8_t> payload) {
    Bytes frame;
    // The length field counts the payload plus 5; when build_block_frame refuses the payload,
    // nothing is queued.
    if (!build_block_frame(payload, static_cast<int>(payload.size()) + 5, frame)) {
        return false;
    }
    append(std::move(frame), EntryKind::command);
    return true;
}

bool PacketQueue::front(Bytes& out) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.empty()) {
        out.clear();
        return false;
    }
    out = entries_.front().frame;
    return true;
}

bool PacketQueue::front(FrontEntry& out) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.empty()) {
        out = FrontEntry{};
        return false;
    }
    const Entry& entry = entries_.front();
    out = FrontEntry{entry.frame, entry.kind, entry.id};
    return true;
}

bool PacketQueue::pop_if(std::uint64_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the id is compared: if a clear or an upload replaced the entries meanwhile, the new
    // front keeps its place.
    if (entries_.empty() || entries_.front().id != id) {
        return false;
    }
    entries_.pop_front();
    return true;
}

std::size_t PacketQueue::drop_config_write() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::erase_if(entries_, [](const Entry& entry) { return is_config_write(entry.kind); });
}

std::size_t PacketQueue::config_write_entries() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const Entry& entry) { return is_config_write(entry.kind); }));
}

bool PacketQueue::pop() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!entries_.empty()) {
        entries_.pop_front();
    }
    // Also true when the queue was already empty before the call.
    return entries_.empty();
}

std::size_t PacketQueue::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    const std::size_t dropped = entries_.size();
    entries_.clear();
    num_try = 0;
    start = false;
    return dropped;
}

bool PacketQueue::empty() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.empty();
}

std::size_t PacketQueue::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

void PacketQueue::replace_with_upload(std::vector<Bytes> frames) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
    for (Bytes& frame : frames) {
        entries_.push_back({std::move(frame), EntryKind::command, next_id_++});
    }
    num_try = 0;
    start = true;
}

BlockTurn PacketQueue::next_block(bool last_acknowledged, Bytes& frame, int& tries) {
    frame.clear();
    std::lock_guard<std::mutex> hold(lock_);
    BlockTurn turn = BlockTurn::none;
    if (entries_.empty()) {
        tries = num_try;
        return BlockTurn::none;
    }
    if (start) {
        start = false;
        num_try = 0;
        turn = BlockTurn::first;
    } else if (!last_acknowledged) {
        // A first write leaves num_try at 0, and retries make it 1 and then 2, each written; the
        // next retry makes it 3 = kBlockTries and abandons the upload, so a block is written at
        // most three times.
        num_try = num_try + 1;
        turn = BlockTurn::retry;
    } else {
        // An acknowledged turn pops the block just written; an empty queue then means that block
        // was the last.
        entries_.pop_front();
        if (entries_.empty()) {
            tries = num_try;
            return BlockTurn::finished;
        }
        num_try = 0;
        turn = BlockTurn::next;
    }
    tries = num_try;
    if (num_try >= kBlockTries) {
        entries_.clear();
        num_try = 0;
        start = false;
        return BlockTurn::abandoned;
    }
    frame = entries_.front().frame;
    return turn;
}

}  // namespace korvan
