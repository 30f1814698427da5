// One record list of the debug window without the toolkit: the records
// drained from a journal so far, kept within bounds (the oldest dropped, and
// counted), a text filter over them, and a pause that freezes what is shown
// while capture goes on. A window's list view shows rows 0 (the newest shown
// record) to shown_count() - 1 and asks for each by row.
//
// Adding a batch is two-step, so that a view can announce the change before
// it happens: rows_added_by(batch) and append(batch) insert at the top, then
// rows_to_trim() and trim() drop from the bottom.
//
// Window thread only, no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ui/journal.h"
#include "ui/record_kinds.h"

namespace korvan {

struct ListBounds {
    std::size_t max_records = 200'000;
    std::size_t max_bytes = std::size_t{64} << 20;  // texts and kept bytes
};

class ExchangeList {
  public:
    explicit ExchangeList(RecordList list, ListBounds bounds = {});

    RecordList list() const { return list_; }
    const ListBounds& bounds() const { return bounds_; }
    // New bounds take effect at the next trim.
    void set_bounds(ListBounds bounds);

    // Rows shown: the kept records the filter lets through, newest first.
    std::size_t shown_count() const;
    const DebugRecord& shown(std::size_t row) const;
    // The shown records oldest first (what a save writes).
    std::vector<const DebugRecord*> shown_oldest_first() const;

    // Records kept (shown or filtered out; not those held by a pause).
    std::size_t kept_count() const { return records_.size(); }
    // Their texts and port bytes, what the byte bound counts.
    std::size_t kept_bytes() const { return bytes_; }
    // Records the bounds dropped since the list was last emptied.
    std::uint64_t dropped_count() const { return dropped_; }

    // A journal batch, oldest first. While paused it is held, not shown.
    std::size_t rows_added_by(const std::vector<DebugRecord>& batch) const;
    void append(std::vector<DebugRecord>& batch);
    // Shown rows (at the bottom) that trim() removes, and the trim itself.
    std::size_t rows_to_trim() const;
    void trim();

    // Pause: while on, appended records wait (within the same bounds); ending
    // it hands them back as a batch for the two-step add.
    void pause();
    std::vector<DebugRecord> resume();
    bool paused() const { return paused_; }
    std::size_t held_count() const { return held_.size(); }

    // The filter text as typed (UTF-8); empty shows everything. The view
    // resets itself around a change.
    void set_filter(std::string_view text);
    const std::string& filter() const { return filter_; }

    // Empties the list, the held records and the dropped count; keeps the
    // filter and the pause.
    void clear();

  private:
    struct Kept {
        DebugRecord record;
        std::uint64_t serial;
    };
    bool passes(const DebugRecord& record) const;
    static std::size_t weight(const DebugRecord& record);
    // Records trim() would drop from the front.
    std::size_t records_to_trim() const;

    RecordList list_;
    ListBounds bounds_;
    std::deque<Kept> records_;          // oldest first
    std::deque<std::uint64_t> passed_;  // serials of the records the filter lets through
    std::uint64_t next_serial_ = 0;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
    std::string filter_;
    std::string folded_filter_;
    bool paused_ = false;
    std::deque<DebugRecord> held_;
    std::size_t held_bytes_ = 0;
};

// The line under a list: how many records it shows and keeps, the pause and
// how many arrived meanwhile, and a note when the bounds dropped old ones.
// UTF-8, for example
//   "Записей: 1234"
//   "Показано 12 из 1234 (фильтр)  ·  Пауза: пришло 37 новых"
//   "Записей: 200000  ·  Старые записи удалены: 5000 (хранятся последние 200000)"
std::string list_status_text(const ExchangeList& list);

}  // namespace korvan
