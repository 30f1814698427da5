/*
 * Counts frames written whose receipt has not come yet, and keeps the time of the last write.
 * While any receipt is owed, new_frame_allowed holds back further writes for kReceiptGraceMs after
 * the last write, then writes the debt off and journals it. credit_receipt pays off one receipt.
 */
#include "link/receipt_ledger.h"

#include <atomic>
#include <string>

#include "platform/clock.h"
#include "ui/journal.h"

namespace korvan {
namespace {

std::atomic<int> owed{0};
std::atomic<std::uint64_t> last_write_ms{0};
std::atomic<bool> drops_link_{false};

std::uint64_t now_ms() {
    return platform::active_clock().now_ms();
}

}  // namespace

void note_frame_written(bool drops_link) {
    last_write_ms = now_ms();
    drops_link_ = drops_link;
    ++owed;
}

bool last_frame_drops_link() {
    return drops_link_;
}

bool new_frame_allowed() {
    const int unpaid = owed;
    if (unpaid == 0) {
        return true;
    }
    if (now_ms() - last_write_ms < kReceiptGraceMs) {
        return false;
    }
    owed = 0;
    pk7_error(std::to_string(unpaid) + " receipt(s) not received within " +
              std::to_string(kReceiptGraceMs) + " ms, written off");
    return true;
}

bool credit_receipt() {
    int unpaid = owed;
    // Compare-exchange keeps the count from going below zero: on failure unpaid is reloaded, and a
    // count that reaches zero meanwhile ends the loop with unpaid at zero.
    while (unpaid > 0 && !owed.compare_exchange_weak(unpaid, unpaid - 1)) {
    }
    if (unpaid > 0) {
        return true;
    }
    pk7_error("device receipt while none is owed, ignored");
    return false;
}

bool receipt_wait_over() {
    return now_ms() - last_write_ms >= kReceiptWaitMs;
}

int receipts_owed() {
    return owed;
}

void reset_receipts() {
    owed = 0;
    drops_link_ = false;
}

}  // namespace korvan
