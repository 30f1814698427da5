/*
 * Builds the viewer's caption and icon from a table of kinds, and keeps a RecordViewer's shown
 * text and search position. Steps go through show_record, which sets index_ and rebuilds shown_,
 * and select_or, which turns a find_text offset into a selection and advances position_. Single
 * mode searches the current record and asks for text through the dialog; results mode walks
 * forward through the records. Each step returns a ViewerStep for the window to apply.
 */
#include "ui/record_viewer.h"

#include <utility>

#include "platform/codepage.h"

namespace korvan {
namespace {

struct KindLook {
    const char* caption;  // UTF-8 here, Windows-1251 when handed out
    int image;
};

// Kinds 1 to 14: the caption text and the list icon the viewer shows.
constexpr KindLook kKindLooks[] = {
    {"Передано из ядра в прибор: Исходные байты", 0},
    {"Передано из ядра в прибор: Команды", 7},
    {"Передано из ядра в прибор: Квитанции", 8},
    {"Передано из ядра в прибор: Прошивка", 9},
    {"Получено ядром из прибора: Исходные байты", 1},
    {"Получено ядром из прибора: Телеметрия", 2},
    {"Получено ядром из прибора: Конфигурация", 3},
    {"Получено ядром из прибора: Квитанции", 4},
    {"Получено ядром из прибора: Логи", 5},
    {"Получено ядром из прибора: События", 6},
    {"Передано из ядра в Web-приложение: Исходные байты", 0},
    {"Получено ядром из Web-приложения: Исходные байты", 1},
    {"Ошибки обмена между ядром и прибором по протоколу ПК7", 10},
    {"Ошибки обмена между ядром и Web-приложением", 10},
};
constexpr int kOtherKindImage = 11;

const KindLook* look_of(std::int32_t kind) {
    // Kinds outside kind_pk7_out_raw to kind_json_error have no entry. The index kind - 1 depends
    // on the table listing kinds from 1 in order.
    if (kind < kind_pk7_out_raw || kind > kind_json_error) {
        return nullptr;
    }
    return &kKindLooks[kind - 1];
}

}  // namespace

std::string kind_caption(std::int32_t kind) {
    const KindLook* look = look_of(kind);
    return look ? platform::utf8_to_cp1251(look->caption) : std::string();
}

std::string viewer_caption(std::int32_t kind, std::string_view record_text) {
    // "10:00:00.000  -->..." keeps "10:00:00.000 " before the caption; a text with no space
    // contributes nothing.
    const std::size_t space = record_text.find(' ');
    std::string caption(space == std::string_view::npos ? std::string_view()
                                                        : record_text.substr(0, space + 1));
    return caption.append(kind_caption(kind));
}

int viewer_icon_image(std::int32_t kind) {
    const KindLook* look = look_of(kind);
    return look ? look->image : kOtherKindImage;
}

bool breaks_lines_at_first(std::int32_t kind) {
    return kind == kind_pk7_in_telemetry || kind == kind_pk7_in_config || kind == kind_json_out ||
           kind == kind_json_in;
}

std::string with_line_breaks(std::string_view text, std::string_view line_break) {
    static constexpr std::string_view kEscapedCrLf = "<0d><0a>";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // Only the CR LF pair is replaced: a lone "<0d>" or "<0a>" is copied unchanged.
    for (std::size_t at = text.find(kEscapedCrLf); at != std::string_view::npos;
         at = text.find(kEscapedCrLf, from)) {
        out.append(text.substr(from, at - from)).append(line_break);
        from = at + kEscapedCrLf.size();
    }
    out.append(text.substr(from));
    return out;
}

RecordViewer::RecordViewer(std::vector<DebugRecord> records, bool results_mode,
                           std::string line_break)
    : records_(std::move(records)),
      results_mode_(results_mode),
      line_break_(std::move(line_break)) {
    // An empty viewer never calls show_record, so shown_ stays empty and every step returns early.
    if (!records_.empty()) {
        show_record(0, true);
    }
}

RecordViewer RecordViewer::single(DebugRecord record, std::string line_break) {
    std::vector<DebugRecord> records;
    records.push_back(std::move(record));
    return RecordViewer(std::move(records), false, std::move(line_break));
}

RecordViewer RecordViewer::results(std::vector<DebugRecord> matches, const SearchMemory& memory,
                                   std::string line_break) {
    RecordViewer viewer(std::move(matches), true, std::move(line_break));
    viewer.ignore_case_ = memory.ignore_case;
    viewer.needle_ = memory.ignore_case ? memory.last_search_upper : memory.last_search;
    return viewer;
}

std::string RecordViewer::caption() const {
    return empty() ? std::string() : viewer_caption(record().kind, record().text);
}

int RecordViewer::icon_image() const {
    return empty() ? kOtherKindImage : viewer_icon_image(record().kind);
}

void RecordViewer::show_record(std::size_t index, bool first_showing) {
    index_ = index;
    const DebugRecord& shown = records_[index_];
    // Only the first showing may tick the box by kind; later records keep the current choice,
    // which set_line_breaks records.
    if (first_showing && breaks_lines_at_first(shown.kind)) {
        line_breaks_ = true;
    }
    // Offsets handed to the window are offsets in this string, so they shift when the box changes.
    shown_ = line_breaks_ ? with_line_breaks(shown.text, line_break_) : shown.text;
}

ViewerStep RecordViewer::open() {
    if (!results_mode_ || empty()) {
        return {};
    }
    return find_in_results();
}

ViewerStep RecordViewer::press() {
    if (empty()) {
        return {};
    }
    if (results_mode_) {
        return find_in_results();
    }
    // position_ is nonzero only after a hit, since a hit sets it to the found offset plus a
    // non-empty needle's size.
    if (position_ != 0 && !needle_.empty()) {
        const std::size_t found = find_text(shown_, needle_, position_, ignore_case_);
        if (found == std::string_view::npos) {
            // A miss ends the search: the next press opens the dialog again, and this one reports
            // finished.
            position_ = 0;
        }
        return select_or(found, SearchMessage::finished);
    }
    ViewerStep step;
    step.dialog = {true, true};
    return step;
}

ViewerStep RecordViewer::entered(SearchMemory& memory, std::string_view text, bool ignore_case) {
    // Also returns an empty step when remember_search returns false, leaving needle_ and position_
    // as they were.
    if (results_mode_ || empty() || !remember_search(memory, text, ignore_case)) {
        return {};
    }
    needle_ = ignore_case ? memory.last_search_upper : memory.last_search;
    ignore_case_ = ignore_case;
    position_ = 0;
    ViewerStep step =
        select_or(find_text(shown_, needle_, 0, ignore_case_), SearchMessage::not_found);
    step.clear_selection = true;
    return step;
}

ViewerStep RecordViewer::set_line_breaks(bool ticked) {
    if (empty()) {
        line_breaks_ = ticked;
        return {};
    }
    line_breaks_ = ticked;
    // The text may change length, so the search restarts at offset 0 of the current record, not of
    // the first record.
    position_ = 0;
    show_record(index_, false);
    ViewerStep step;
    if (results_mode_) {
        step = find_in_results();
    }
    step.show_record = true;
    return step;
}

// Walks the current record from the position, then each following record from
// its start; past the last one the position stays, so F3 says the same again.
ViewerStep RecordViewer::find_in_results() {
    ViewerStep step;
    for (;;) {
        const std::size_t found = find_text(shown_, needle_, position_, ignore_case_);
        if (found != std::string_view::npos) {
            // select_or builds a fresh step, so whether the walk moved to a later record is
            // carried over by hand.
            const bool moved = step.show_record;
            step = select_or(found, SearchMessage::none);
            step.show_record = moved;
            return step;
        }
        if (index_ + 1 >= records_.size()) {
            step.message = SearchMessage::finished;
            return step;
        }
        // Passing false keeps the box as it stands for each next record.
        show_record(index_ + 1, false);
        position_ = 0;
        step.show_record = true;
    }
}

ViewerStep RecordViewer::select_or(std::size_t found, SearchMessage miss) {
    ViewerStep step;
    if (found == std::string_view::npos) {
        step.message = miss;
        return step;
    }
    // The next search continues right after this match: a hit at 5 for a three-byte needle selects
    // [5, 8) and resumes at 8.
    position_ = found + needle_.size();
    step.select = true;
    step.begin = found;
    step.end = position_;
    return step;
}

}  // namespace korvan
