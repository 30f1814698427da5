/*
 * Holds rows in a deque, newest at the front. add_newest first decides how much of a batch fits,
 * then pushes it and trims the oldest rows.
 */
#include "ui/record_rows.h"

#include <algorithm>

namespace korvan {

void RecordRows::set_bounds(std::size_t max_rows, std::size_t max_bytes) {
    max_rows_ = std::max<std::size_t>(max_rows, 1);
    max_bytes_ = max_bytes;
}

std::size_t RecordRows::add_newest(std::vector<DebugRecord>& records) {
    std::size_t first = 0;
    std::size_t batch_bytes = 0;
    // Walks from the newest record back. With max_rows 3 and five records it stops at i = 1 (kept
    // 4), so only records 2 to 4 are taken.
    for (std::size_t i = records.size(); i-- > 0;) {
        const std::size_t kept = records.size() - i;
        if (kept > max_rows_ || (kept > 1 && batch_bytes + records[i].text.size() > max_bytes_)) {
            first = i + 1;
            break;
        }
        batch_bytes += records[i].text.size();
    }
    for (std::size_t i = first; i < records.size(); ++i) {
        DebugRecord& record = records[i];
        bytes_ += record.text.size();
        const int image = list_image(list_, record.kind);
        rows_.push_front(Row{std::move(record), image});
    }
    // Rows already held go first from the back; one row stays even if it alone exceeds max_bytes.
    while (rows_.size() > 1 && (rows_.size() > max_rows_ || bytes_ > max_bytes_)) {
        bytes_ -= rows_.back().record.text.size();
        rows_.pop_back();
    }
    return records.size() - first;
}

void RecordRows::clear() {
    rows_.clear();
    bytes_ = 0;
}

}  // namespace korvan
