// What every search of the window and the viewer shows: the search dialog
// and the two message boxes. UI thread only.
#pragma once

#include <string>

#include "ui/text_search.h"

class QPlainTextEdit;
class QWidget;

namespace korvan::window {

// The search dialog ("Введите строку поиска", initial text last_search) when
// `request` asks for it. True when it was left with OK; `text` is then the
// entered text in Windows-1251 and `ignore_case` the box.
bool ask_search_text(QWidget* parent, const SearchMemory& memory, const DialogRequest& request,
                     std::string& text, bool& ignore_case);

// "Строка не найдена" or "Поиск завершен": empty caption, one OK button.
void show_search_message(QWidget* parent, SearchMessage message);

// Selects [begin, end) of `text` in `edit`, gives it the focus and scrolls the
// selection into view. `text` is what the edit shows (Windows-1251); the edit
// counts a CR LF as one line break, so offsets after one move back by one.
void select_in_edit(QPlainTextEdit* edit, const std::string& text, std::size_t begin,
                    std::size_t end);

}  // namespace korvan::window
