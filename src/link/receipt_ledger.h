// What the device owes in receipts. A receipt names no frame, so the link
// counts: every write of a frame (the restart and the login included, its own
// receipts aside) is owed one receipt, and each receipt from the device pays
// the oldest debt. A frame may be written again while its receipts are owed,
// but a different frame goes out only when nothing is owed or when
// kReceiptGraceMs have passed since the last write (the debt is then written
// off). So within that grace no receipt is ever credited to a frame written
// after the receipt's own frame.
//
// Link thread only, except reset_receipts, which the server thread calls when
// it opens or closes the port; the counters are atomics for that.
#pragma once

#include <cstdint>

namespace korvan {

// A frame without its receipt this long is written again (three writes in all).
constexpr std::uint64_t kReceiptWaitMs = 100;
// The longest a receipt may be late and still be credited to its own frame.
// Real devices answer within tens of milliseconds; a flash erase or a busy USB
// hub may hold a receipt for some hundreds. A device that never answers costs
// this wait once per frame.
constexpr std::uint64_t kReceiptGraceMs = 1000;

// A frame was written to the port: one more receipt is owed. `drops_link`:
// the device drops the connection once it has taken this frame.
void note_frame_written(bool drops_link = false);
// The last frame written makes the device drop the connection.
bool last_frame_drops_link();
// Whether a frame other than the last one written may go out now. When the
// grace has run out with receipts still owed, they are written off with a
// journal line and the answer is true.
bool new_frame_allowed();
// A receipt arrived: true when it pays a debt (it belongs to the last frame
// written); false, with a journal line, when nothing was owed.
bool credit_receipt();
// The last write is at least kReceiptWaitMs old.
bool receipt_wait_over();
int receipts_owed();
// A new port, or none: nothing is owed any more.
void reset_receipts();

}  // namespace korvan
