// Text search of the debug window without the toolkit: case folding, substring
// matching, the search text that every search shares, and the find-next walk
// over one text (the loaded files text of the fourth tab, and the record
// viewer in single mode).
//
// Each search is a plain object that the window drives: a key press (F3 or F7)
// or the end of the search dialog goes in, a step comes out saying what to do
// (open the dialog, select a range, show a message), and the window only
// renders it. All of it runs on the window thread and takes no lock: it reads
// texts the window already holds, never the journals or the device state.
//
// Encoding: every text taken or returned is Windows-1251, one byte per
// character, so offsets are character offsets in what the window shows. The
// window converts what the user types in the dialog with
// platform::utf8_to_cp1251 and what it shows with platform::cp1251_to_utf8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan {

// Upper-case form used by every search that ignores case: Latin a-z, and the
// Cyrillic letters of Windows-1251 (а-я, ё and the other lower-case letters of
// the code page) to their capitals. Both sides of a comparison are folded
// alike; every other byte is left as it is, so offsets do not move.
char fold_case(char c);
std::string fold_case(std::string_view text);

// First offset at or after `from` where `needle` occurs in `haystack`, comparing
// folded bytes when `ignore_case`; npos when there is none or `needle` is empty.
std::size_t find_text(std::string_view haystack, std::string_view needle, std::size_t from,
                      bool ignore_case);

// The two message boxes a search shows: empty caption, one OK button.
enum class SearchMessage {
    none,
    not_found,  // "Строка не найдена": a new search found nothing
    finished,   // "Поиск завершен": a continued search found nothing more
};
// The message's text in Windows-1251; empty for none.
std::string search_message_text(SearchMessage message);

// Caption of the search dialog, "Введите строку поиска", in Windows-1251.
std::string search_dialog_caption();

// The search text shared by the window and the viewer for the life of the
// program. `last_search` is the dialog's initial text.
struct SearchMemory {
    std::string last_search;
    std::string last_search_upper;  // fold_case(last_search)
    bool ignore_case = false;       // of the last search started
};

// The dialog was left with OK: an empty text changes nothing and returns false;
// otherwise the text is remembered with its folded form.
bool remember_search(SearchMemory& memory, std::string_view text, bool ignore_case);

// Open the search dialog (caption search_dialog_caption(), initial text
// last_search), with or without the box "Не учитывать регистр символов".
// When it is left with OK the window calls the search's `entered`; on Cancel
// nothing more happens.
struct DialogRequest {
    bool open = false;
    bool case_box = false;
};

// What a text search asks of the window.
struct TextStep {
    DialogRequest dialog;
    bool select = false;  // give the edit the focus, select [begin, end), scroll to it
    std::size_t begin = 0;
    std::size_t end = 0;
    SearchMessage message = SearchMessage::none;
};

// Find-next over one text, with the position after the last match (0: no search
// under way). The fourth tab keeps one for the loaded files text; a first search
// that finds nothing there says "Поиск завершен". The viewer in single mode
// keeps one whose first miss says "Строка не найдена".
class TextSearch {
  public:
    enum class FirstMiss { finished, not_found };
    explicit TextSearch(FirstMiss first_miss) : first_miss_(first_miss) {}

    // F3 or F7. `shown` is the text the edit shows now; it is copied when the
    // search holds no copy yet. An empty text does nothing; a search under way
    // finds the next match (or ends with "Поиск завершен" and position 0, so the
    // next press asks again); otherwise the dialog is asked for, with the case box.
    TextStep press(std::string_view shown);

    // The dialog was left with OK: the new search runs from the start.
    TextStep entered(SearchMemory& memory, std::string_view text, bool ignore_case);

    // A tab change: the next press starts a new search.
    void reset_position() { position_ = 0; }
    // New text in the edit, or the edit emptied (the window hidden): the copy
    // and the position are dropped, so no search runs over text no longer shown.
    void reset_text();

    std::size_t position() const { return position_; }

  private:
    TextStep find_next(SearchMessage miss);

    FirstMiss first_miss_;
    std::string text_;    // copy of what the edit shows
    std::string needle_;  // the search text of the search under way
    bool ignore_case_ = false;
    std::size_t position_ = 0;
};

}  // namespace korvan
