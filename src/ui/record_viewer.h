// The record viewer's content and its own search, without the toolkit: which
// record it shows, its caption and icon, the text with "<0d><0a>" shown as line
// breaks or not, and the F3/F7 walk in both modes:
//   - single mode (a double-click or Enter on a list item): find next in the
//     record, asking for the text first;
//   - search-results mode (after a list search): the first match of the first
//     record is selected as soon as the viewer shows, F3 walks the occurrences,
//     then the older records, then says "Поиск завершен".
// The window's dialog renders what `record()`, `caption()`, `icon_image()`,
// `line_breaks()` and `shown_text()` say after every step.
//
// Window thread only, no lock. Texts are Windows-1251; offsets are offsets in
// shown_text(), one byte per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/journal.h"
#include "ui/text_search.h"

namespace korvan {

// The caption text of a kind ("Получено ядром из прибора: Телеметрия"; empty for
// a kind outside 1 to 14), Windows-1251.
std::string kind_caption(std::int32_t kind);
// The viewer's window caption: the record's time stamp and one space (the text
// up to and including its first space), then the kind's caption text.
std::string viewer_caption(std::int32_t kind, std::string_view record_text);
// Index of the viewer's icon in the list icons (0 to 11): the kinds' own icons,
// 10 for the error kinds, 11 for any other kind.
int viewer_icon_image(std::int32_t kind);
// Kinds whose line-break box is ticked when the viewer first shows them:
// telemetry, configuration and both web directions.
bool breaks_lines_at_first(std::int32_t kind);
// `text` with every "<0d><0a>" replaced by `line_break`.
std::string with_line_breaks(std::string_view text, std::string_view line_break);

// What a viewer step asks of the window.
struct ViewerStep {
    DialogRequest dialog;          // single mode: the dialog, with the case box
    bool show_record = false;      // the record, caption, icon, box or text changed
    bool clear_selection = false;  // a new search starts: no old match stays selected
    bool select = false;           // focus the edit, select [begin, end), scroll to it
    std::size_t begin = 0;
    std::size_t end = 0;
    SearchMessage message = SearchMessage::none;
};

class RecordViewer {
  public:
    // `line_break` is what a "<0d><0a>" becomes while the box is ticked: CR LF
    // by default; a widget that keeps one character per line break passes "\n"
    // so that offsets stay those of the widget.
    static RecordViewer single(DebugRecord record, std::string line_break = "\r\n");
    // The matches of a list search (list_search_entered), searched with the
    // memory's current text and case choice.
    static RecordViewer results(std::vector<DebugRecord> matches, const SearchMemory& memory,
                                std::string line_break = "\r\n");

    // Once the viewer is visible: in search-results mode the first match of the
    // first record is selected; otherwise nothing.
    ViewerStep open();
    // F3 or F7.
    ViewerStep press();
    // Single mode: the dialog was left with OK.
    ViewerStep entered(SearchMemory& memory, std::string_view text, bool ignore_case);
    // The user ticked or unticked the line-break box: the record is shown again
    // and the search starts over in it (in search-results mode its first match
    // is selected again).
    ViewerStep set_line_breaks(bool ticked);

    bool results_mode() const { return results_mode_; }
    bool empty() const { return records_.empty(); }
    // The record shown (precondition: not empty()).
    const DebugRecord& record() const { return records_[index_]; }
    std::size_t record_index() const { return index_; }
    std::string caption() const;
    int icon_image() const;
    bool line_breaks() const { return line_breaks_; }
    const std::string& shown_text() const { return shown_; }

  private:
    RecordViewer(std::vector<DebugRecord> records, bool results_mode, std::string line_break);
    void show_record(std::size_t index, bool first_showing);
    ViewerStep find_in_results();
    ViewerStep select_or(std::size_t found, SearchMessage miss);

    std::vector<DebugRecord> records_;
    bool results_mode_ = false;
    std::string line_break_;
    std::size_t index_ = 0;
    bool line_breaks_ = false;
    std::string shown_;
    std::string needle_;
    bool ignore_case_ = false;
    std::size_t position_ = 0;  // after the last match; 0: no search under way
};

}  // namespace korvan
