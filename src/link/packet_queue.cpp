#include "link/packet_queue.h"

#include "link/link_thread.h"

namespace korvan {

PacketQueue command_queue;
PacketQueue block_queue;

void PacketQueue::push(std::span<const std::uint8_t> frame) {
    Bytes entry(frame.begin(), frame.end());
    {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back(std::move(entry));
    }
    wake_link_thread();
}

bool PacketQueue::push_block(std::span<const std::uint8_t> payload) {
    Bytes frame;
    if (!build_block_frame(payload, static_cast<int>(payload.size()) + 5, frame)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back(std::move(frame));
    }
    wake_link_thread();
    return true;
}

bool PacketQueue::front(Bytes& out) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.empty()) {
        out.clear();
        return false;
    }
    out = entries_.front();
    return true;
}

bool PacketQueue::pop() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!entries_.empty()) {
        entries_.pop_front();
    }
    return entries_.empty();
}

void PacketQueue::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
    num_try = 0;
    start = false;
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
    entries_.assign(std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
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
        num_try = num_try + 1;
        turn = BlockTurn::retry;
    } else {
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
    frame = entries_.front();
    return turn;
}

}  // namespace korvan
