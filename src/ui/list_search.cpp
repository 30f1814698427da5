/*
 * Searches the rows of a record list for a text. list_search_press decides whether a search may
 * start. list_search_entered stores the text in SearchMemory and collects every matching row with
 * its index, in row order.
 */
#include "ui/list_search.h"

namespace korvan {

DialogRequest list_search_press(std::size_t row_count) {
    // An empty list gets a default request; any other list gets both flags set.
    if (row_count == 0) {
        return {};
    }
    return {true, true};
}

ListSearchResult list_search_entered(SearchMemory& memory, std::string_view text, bool ignore_case,
                                     std::size_t row_count,
                                     const std::function<const DebugRecord&(std::size_t)>& row) {
    ListSearchResult result;
    if (!remember_search(memory, text, ignore_case)) {
        return result;
    }
    result.ignore_case = ignore_case;
    // With ignore_case the stored upper-case form is searched. Rows are scanned from 0, and each
    // match's record is copied into matches, with its row index at the same position in rows.
    const std::string& needle = ignore_case ? memory.last_search_upper : memory.last_search;
    for (std::size_t i = 0; i < row_count; ++i) {
        const DebugRecord& record = row(i);
        if (find_text(record.text, needle, 0, ignore_case) != std::string_view::npos) {
            result.matches.push_back(record);
            result.rows.push_back(i);
        }
    }
    if (result.matches.empty()) {
        result.message = SearchMessage::not_found;
    }
    return result;
}

ListSearchResult list_search_entered(SearchMemory& memory, std::string_view text, bool ignore_case,
                                     const std::vector<DebugRecord>& rows) {
    // The lambda refers to `rows`, which is used only during this call.
    return list_search_entered(memory, text, ignore_case, rows.size(),
                               [&rows](std::size_t i) -> const DebugRecord& { return rows[i]; });
}

}  // namespace korvan
