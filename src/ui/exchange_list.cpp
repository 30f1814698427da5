/*
 * Keeps the debug window's exchange records oldest first in a deque, each tagged with a serial
 * that rises by one per appended record, plus the ascending serials of those matching the folded
 * filter. Rows count from the newest, and shown() maps a row to a record by serial arithmetic,
 * which needs the kept serials to be consecutive. While paused, batches go into a separately
 * bounded hold that resume hands back for the caller to append. rows_added_by and rows_to_trim
 * report coming row changes without altering anything; append and trim then make them.
 */
#include "ui/exchange_list.h"

#include "ui/record_text.h"

namespace korvan {

ExchangeList::ExchangeList(RecordList list, ListBounds bounds) : list_(list) {
    set_bounds(bounds);
}

void ExchangeList::set_bounds(ListBounds bounds) {
    bounds_ = bounds;
    // A zero limit becomes 1, so neither the hold nor the kept records are ever trimmed below one
    // record.
    if (bounds_.max_records == 0) {
        bounds_.max_records = 1;
    }
}

std::size_t ExchangeList::weight(const DebugRecord& record) {
    // Only text and byte payload count; for example 10 characters of text with 4 bytes weigh 14.
    return record.text.size() + record.bytes.size();
}

bool ExchangeList::passes(const DebugRecord& record) const {
    return record_matches(record, folded_filter_);
}

std::size_t ExchangeList::shown_count() const {
    return folded_filter_.empty() ? records_.size() : passed_.size();
}

const DebugRecord& ExchangeList::shown(std::size_t row) const {
    if (folded_filter_.empty()) {
        // Row 0 is the newest: with 5 records, row 0 is index 4 and row 4 is index 0.
        return records_[records_.size() - 1 - row].record;
    }
    const std::uint64_t serial = passed_[passed_.size() - 1 - row];
    // Kept serials are consecutive from the front, so for example front serial 100 and serial 103
    // give index 3.
    return records_[static_cast<std::size_t>(serial - records_.front().serial)].record;
}

std::vector<const DebugRecord*> ExchangeList::shown_oldest_first() const {
    std::vector<const DebugRecord*> out;
    const std::size_t count = shown_count();
    out.reserve(count);
    // Rows run newest to oldest, so counting down from the last row gives the oldest record first.
    for (std::size_t row = count; row-- > 0;) {
        out.push_back(&shown(row));
    }
    return out;
}

std::size_t ExchangeList::rows_added_by(const std::vector<DebugRecord>& batch) const {
    if (paused_) {
        return 0;
    }
    if (folded_filter_.empty()) {
        return batch.size();
    }
    std::size_t count = 0;
    for (const DebugRecord& record : batch) {
        count += passes(record) ? 1 : 0;
    }
    return count;
}

void ExchangeList::append(std::vector<DebugRecord>& batch) {
    if (paused_) {
        for (DebugRecord& record : batch) {
            held_bytes_ += weight(record);
            held_.push_back(std::move(record));
        }
        // Held records obey the same bounds: the oldest of them go first.
        while (held_.size() > 1 &&
               (held_.size() > bounds_.max_records || held_bytes_ > bounds_.max_bytes)) {
            held_bytes_ -= weight(held_.front());
            held_.pop_front();
            ++dropped_;
        }
        batch.clear();
        return;
    }
    for (DebugRecord& record : batch) {
        // Every record takes a serial, passing or not, which keeps serials consecutive for
        // shown().
        const std::uint64_t serial = next_serial_++;
        if (!folded_filter_.empty() && passes(record)) {
            passed_.push_back(serial);
        }
        bytes_ += weight(record);
        records_.push_back({std::move(record), serial});
    }
    batch.clear();
}

std::size_t ExchangeList::records_to_trim() const {
    std::size_t count = 0;
    std::size_t bytes = bytes_;
    // Simulates trimming from the front without changing anything; for example max_records 3 with
    // 5 light records gives 2.
    while (records_.size() - count > 1 &&
           (records_.size() - count > bounds_.max_records || bytes > bounds_.max_bytes)) {
        bytes -= weight(records_[count].record);
        ++count;
    }
    return count;
}

std::size_t ExchangeList::rows_to_trim() const {
    const std::size_t count = records_to_trim();
    if (folded_filter_.empty() || count == 0) {
        return count;
    }
    // passed_ is ascending, so the matching serials below the first kept record are exactly the
    // rows trim removes.
    const std::uint64_t first_kept = records_[count].serial;
    std::size_t rows = 0;
    while (rows < passed_.size() && passed_[rows] < first_kept) {
        ++rows;
    }
    return rows;
}

void ExchangeList::trim() {
    const std::size_t count = records_to_trim();
    if (count == 0) {
        return;
    }
    // Read before any pop, while records_[count] is still the first record to keep.
    const std::uint64_t first_kept = records_[count].serial;
    while (!passed_.empty() && passed_.front() < first_kept) {
        passed_.pop_front();
    }
    for (std::size_t i = 0; i < count; ++i) {
        bytes_ -= weight(records_.front().record);
        records_.pop_front();
    }
    dropped_ += count;
}

void ExchangeList::pause() {
    paused_ = true;
}

std::vector<DebugRecord> ExchangeList::resume() {
    // Held records come back in arrival order without serials; they are shown only once the caller
    // passes them to append.
    paused_ = false;
    std::vector<DebugRecord> batch(std::make_move_iterator(held_.begin()),
                                   std::make_move_iterator(held_.end()));
    held_.clear();
    held_bytes_ = 0;
    return batch;
}

void ExchangeList::set_filter(std::string_view text) {
    filter_ = std::string(text);
    folded_filter_ = fold_utf8(text);
    passed_.clear();
    if (folded_filter_.empty()) {
        return;
    }
    // Rebuilt in record order, so passed_ stays ascending.
    for (const Kept& kept : records_) {
        if (passes(kept.record)) {
            passed_.push_back(kept.serial);
        }
    }
}

void ExchangeList::clear() {
    // next_serial_ is not reset, so serials keep rising after a clear.
    records_.clear();
    passed_.clear();
    bytes_ = 0;
    // With the count back to zero, the status line drops its removed-records notice.
    dropped_ = 0;
    held_.clear();
    held_bytes_ = 0;
}

std::string list_status_text(const ExchangeList& list) {
    std::string text;
    if (list.filter().empty()) {
        text = "Записей: " + std::to_string(list.kept_count());
    } else {
        text = "Показано " + std::to_string(list.shown_count()) + " из " +
               std::to_string(list.kept_count()) + " (фильтр)";
    }
    if (list.paused()) {
        text += "  ·  Пауза: пришло " + std::to_string(list.held_count()) + " новых";
    }
    if (list.dropped_count() > 0) {
        text += "  ·  Старые записи удалены: " + std::to_string(list.dropped_count()) +
                " (хранится не больше " + std::to_string(list.bounds().max_records) +
                " записей и " + std::to_string(list.bounds().max_bytes >> 20) + " МБ)";
    }
    return text;
}

}  // namespace korvan
