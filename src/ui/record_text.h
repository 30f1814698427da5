// What a journal record looks like outside the journal, for every window
// toolkit alike: its text decoded by the encoding the poster set, the one-line
// form a list shows, the line a copy or a save writes, the record's bytes, the
// tooltip, the filter match and the default name of a saved list.
//
// Every text returned here is UTF-8. Pure functions, any thread, no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/journal.h"
#include "ui/record_kinds.h"

namespace korvan {

// The record's text in UTF-8, decoded by its own encoding. Bytes of a UTF-8
// record that are not valid UTF-8 (a binary answer) show as "<hh>", as the
// journal shows device bytes, so nothing is dropped or guessed.
std::string record_utf8(const DebugRecord& record);

// The record as a Windows-1251 record (text converted, encoding cp1251), for
// the viewer and the list search, which work one byte per character.
// Characters that Windows-1251 lacks become '?'.
DebugRecord record_cp1251(const DebugRecord& record);

// The record's text split after its time stamp ("hh:mm:ss.mmm" and two
// spaces). A text without a stamp has an empty stamp and is all content.
struct StampedText {
    std::string_view stamp;  // "hh:mm:ss.mmm", without the two spaces
    std::string_view content;
};
StampedText split_stamp(std::string_view text);

// Which way a record went, seen from the core.
enum class Direction { sent, received, error };
Direction record_direction(std::int32_t kind);
// "-->" sent by the core, "<--" received by the core, "!!!" an error line.
std::string_view direction_mark(Direction direction);
// A short name of the kind ("Команда", "Телеметрия", "Ответ", "Ошибка ПК7");
// "Вид N" for a kind outside 1 to 14.
std::string kind_name(std::int32_t kind);

// `utf8` on one line: every CR shows as "<0d>" and every LF as "<0a>", the
// journal's own rendering of those bytes.
std::string one_line(std::string_view utf8);

// What a list row shows: the record's text (stamp included) on one line.
std::string list_line(const DebugRecord& record);

// One line of a copied or saved list, without its line end:
//   "10:00:00.000  -->  Команда         <START>0007FEC<END>"
// time stamp, direction mark, kind name padded to 14 characters, then the
// content on one line, each separated by two spaces.
std::string saved_line(const DebugRecord& record);

// Records (oldest first) as copied or saved: one saved_line each, each ended
// by `line_end`. UTF-8.
std::string saved_text(const std::vector<const DebugRecord*>& oldest_first,
                       std::string_view line_end = "\n");

// The bytes behind the record: for a byte record what went over the port, for
// a text record the text after the stamp, in its own encoding.
std::string_view record_bytes(const DebugRecord& record);

// The tooltip of a list row: the whole line, wrapped at 120 characters; a
// record longer than 30 such lines is cut there with a note that the viewer
// shows all of it.
std::string record_tooltip(const DebugRecord& record);

// Upper-case form for the filter: Latin a-z and the Cyrillic letters
// (U+0430-U+045F, ґ) of UTF-8 text, byte length unchanged.
std::string fold_utf8(std::string_view utf8);

// Whether the record shows under a filter text: the filter (any case) occurs
// in its saved line, so time, direction mark, kind name and text all match.
// `folded_filter` is fold_utf8 of what the user typed; empty shows everything.
bool record_matches(const DebugRecord& record, std::string_view folded_filter);

// Calendar date and time of day, local.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Default file name of a saved list: "korvan-pk7-20261213-101500.txt" (the
// lists are pk7, json, pk7-errors, json-errors).
std::string default_save_name(RecordList list, const LocalDateTime& now);

}  // namespace korvan
