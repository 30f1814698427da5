// Search over an exchange or error list (the first four tabs): every record of
// the list that holds the search text, collected in list order (newest first),
// for the record viewer to walk in its search-results mode.
//
// Window thread only, no lock: the window passes the records its list shows
// (texts in Windows-1251, as the journals gave them), never the journals.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/journal.h"
#include "ui/text_search.h"

namespace korvan {

// F3 or F7 on a list: an empty list does nothing; otherwise the dialog with the
// case box.
DialogRequest list_search_press(std::size_t row_count);

struct ListSearchResult {
    std::vector<DebugRecord> matches;  // texts as shown, with their kinds, list order
    std::vector<std::size_t> rows;     // the list row of each match
    // not_found when nothing matched; otherwise the window opens the viewer in
    // search-results mode with `matches` (RecordViewer::results).
    SearchMessage message = SearchMessage::none;
    bool ignore_case = false;
};

// The dialog was left with OK with `text`: remembers it and walks rows 0 (the
// top of the list, the newest record) to row_count - 1. An empty text does
// nothing (no matches, no message). The window also resets the files-text
// search position, as after every list search.
ListSearchResult list_search_entered(SearchMemory& memory, std::string_view text, bool ignore_case,
                                     std::size_t row_count,
                                     const std::function<const DebugRecord&(std::size_t)>& row);

// The same over records held in list order.
ListSearchResult list_search_entered(SearchMemory& memory, std::string_view text, bool ignore_case,
                                     const std::vector<DebugRecord>& rows);

}  // namespace korvan
