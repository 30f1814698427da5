// The small dialogs of the Windows window: the line dialog (a command to send
// or a search text), the settings, About and the plain message boxes. Each is
// modal and keeps nothing afterwards.
#pragma once

#include <windows.h>

#include <string>

#include "ui/text_search.h"

namespace korvan::win32 {

// Control ids, as the dialogs' descriptions give them.
enum DialogControl : WORD {
    id_case_box = 1005,   // line dialog: "Не учитывать регистр символов"
    id_line_edit = 1015,  // line dialog: the one-line edit
    id_long_wait = 1005,  // settings: the long wait
    id_font_button = 1019,  // settings: "Настроить шрифт окна отладки"
    id_help_button = 1019,  // About: "Справка"
    id_about_text = 1025,
    id_about_icon = 1026,
};

struct EnteredLine {
    bool accepted = false;
    std::wstring text;
    bool ignore_case = false;
};

// "Введите команду" / "Введите строку поиска": one line of text, OK and Отмена,
// and the case box when asked for (unticked when it opens).
EnteredLine ask_line(HWND owner, const std::wstring& caption, const std::wstring& initial,
                     bool case_box);

// A message box with an empty caption and one OK button.
void show_message(HWND owner, const std::wstring& text);

// The search dialog when `request` asks for it: false on Cancel or when not
// asked. The text comes back in Windows-1251.
bool ask_search_text(HWND owner, const SearchMemory& memory, const DialogRequest& request,
                     std::string& text, bool& ignore_case);
// "Строка не найдена" / "Поиск завершен", or nothing.
void show_search_message(HWND owner, SearchMessage message);

// "Настройки": the long wait takes effect at once (idle_timeout), the font
// chooser writes into `font`. True when a font was chosen. `short_wait` is
// the idle time-out the box sets when unticked.
bool run_settings(HWND owner, LOGFONTW& font, int short_wait);

// "О программе" with `text` (UTF-8) and the application icon; "Справка" shows
// the help paragraphs.
void run_about(HWND owner, const std::string& text);

}  // namespace korvan::win32
