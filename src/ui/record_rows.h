// The rows of one record list of the debug window, without the toolkit: the
// journal records drained so far, newest first, each with its list image.
// Batches arrive from the window's timer oldest first and go above the rows
// already held; the oldest rows beyond `max_rows` records or `max_bytes` of
// text are dropped, so a long session stays responsive and its memory flat.
// A view asks for row i when it draws it (a virtual list), nothing is copied.
//
// Window thread only, no lock.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "ui/journal.h"
#include "ui/record_kinds.h"

namespace korvan {

class RecordRows {
  public:
    static constexpr std::size_t default_max_rows = 200'000;
    static constexpr std::size_t default_max_bytes = std::size_t{64} << 20;

    explicit RecordRows(RecordList list) : list_(list) {}

    // At least one row is always kept, however large.
    void set_bounds(std::size_t max_rows, std::size_t max_bytes);

    // Puts a journal batch (oldest first) above the rows held, newest on top,
    // then drops the oldest beyond the bounds. Records the bounds would drop at
    // once are never taken in. Returns how many rows were added on top.
    std::size_t add_newest(std::vector<DebugRecord>& records);
    void clear();

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // Row 0 is the newest.
    const DebugRecord& record(std::size_t row) const { return rows_[row].record; }
    int image(std::size_t row) const { return rows_[row].image; }
    std::size_t text_bytes() const { return bytes_; }

  private:
    struct Row {
        DebugRecord record;
        int image;
    };

    RecordList list_;
    std::deque<Row> rows_;  // newest first
    std::size_t bytes_ = 0;
    std::size_t max_rows_ = default_max_rows;
    std::size_t max_bytes_ = default_max_bytes;
};

}  // namespace korvan
