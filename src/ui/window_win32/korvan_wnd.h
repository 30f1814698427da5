// The debug window and the tray icon on Windows, with the Win32 common
// controls: the second view, beside the Qt one, over the window logic of
// src/ui (filters, record rows, searches, viewer, tree, typed commands).
//
// It starts hidden: only the tray icon shows, with its tooltip and menu
// (Отладка, Настройки, О программе, Выход). "Отладка" shows the window and
// empties the exchange journals; the close button and Escape hide it again and
// the program goes on. Its 500 ms timer moves the current tab's journal
// records into the lists while it is shown and, shown or not, ends the window
// within one tick once stop_flag is set.
//
// Window thread only. console_shown is written here alone; the journals are
// read through take_all and switched under their own locks.
#pragma once

#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/data_tree.h"
#include "ui/exchange_list.h"
#include "ui/filter_boxes.h"
#include "ui/lazy_data_tree.h"
#include "ui/text_search.h"
#include "ui/tree_search.h"

namespace korvan::win32 {

class KorvanWnd {
  public:
    enum Tab { tab_pk7, tab_json, tab_pk7_errors, tab_json_errors, tab_files, tab_tree };
    static constexpr int tab_count = 6;

    // Messages and commands, as the tray and the keys send them.
    static constexpr UINT tray_message = WM_USER + 1;
    static constexpr UINT search_message = WM_USER + 2;
    enum Command : WORD {
        cmd_settings = 2000,
        cmd_show = 2001,
        cmd_exit = 2002,
        cmd_about = 2003,
    };
    enum Control : WORD {
        id_tabs = 1000,
        id_first_list = 1001,  // 1001 to 1004, one per record tab
        id_send = 1019,
        id_clear = 1020,
        id_files_edit = 1021,
        id_files_box = 1022,
        id_tree = 1023,
        id_refresh = 1024,
        id_save = 1027,
        id_first_filter = 1030,  // 1030 to 1033: the filter edit above each list
        id_first_pause = 1034,   // 1034 to 1037: "Пауза"
        id_first_status = 1038,  // 1038 to 1041: the counts under each list
    };
    static constexpr UINT timer_id = 100;
    static constexpr UINT timer_period_ms = 500;
    static constexpr const wchar_t* window_class = L"KorvanDebugWindow";

    // Creates the hidden window, its controls, the tray icon and the timer.
    // Where no window can be made it is ended() at once.
    KorvanWnd();
    ~KorvanWnd();
    KorvanWnd(const KorvanWnd&) = delete;
    KorvanWnd& operator=(const KorvanWnd&) = delete;

    // The program's message loop: runs until the window has ended.
    void run();
    // F3/F7 and dialog keys for a message about to be dispatched; true when
    // the message was handled.
    bool pre_translate(MSG& message);

    // The tray menu's commands.
    void show_console();
    void open_settings();
    void open_about();
    void exit_program();
    // Close button and Escape.
    void hide_console();
    // One tick of the 500 ms timer.
    void on_timer();
    // F3 / F7.
    void search();
    // Buttons and list actions.
    void send_command();
    void clear_list();
    void open_viewer(int tab, int row);
    void copy_selection(int tab);
    bool save_list(int tab, const std::wstring& path);
    void rebuild_tree();
    void select_tab(int tab);

    HWND hwnd() const { return hwnd_; }
    bool ended() const { return ended_; }
    bool console_visible() const { return shown_; }
    bool tray_shown() const { return tray_added_; }
    int current_tab() const;
    HWND list(int tab) const { return lists_[static_cast<std::size_t>(tab)]; }
    const ExchangeList& rows(int tab) const { return rows_[static_cast<std::size_t>(tab)]; }
    // The filter typed above a list (UTF-8), and its pause.
    void set_list_filter(int tab, const std::string& text);
    void set_list_paused(int tab, bool paused);
    HWND box(FilterBox which) const { return boxes_[static_cast<std::size_t>(which)]; }
    static WORD box_id(FilterBox which);
    HWND control(WORD id) const { return GetDlgItem(hwnd_, id); }
    HWND tree() const { return tree_; }
    const FilterState& filters() const { return filters_; }
    HFONT console_font() const { return console_font_; }
    SearchMemory& search_memory() { return memory_; }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_notify(const NMHDR& header);
    void on_command(WORD id, WORD code);

    void create_controls();
    void create_fonts();
    void apply_fonts();
    void apply_console_font();
    void create_images();
    void add_tray_icon();
    void show_tray_menu();
    void lay_out();
    void show_tab_controls(int tab);
    void on_filter_clicked(FilterBox which);
    void sync_filter_boxes();
    void fill_current_tab();
    void add_records(int tab, std::vector<DebugRecord>& records);
    void update_status(int tab);
    void show_list_count(int tab);
    void end_window();
    void ask_save_list();
    void search_list(int tab);
    void apply_text_step(const TextStep& step);
    void apply_tree_step(const TreeStep& step);
    void set_console_font(const LOGFONTW& font);
    void insert_tree_children(HTREEITEM parent, LazyDataTree::NodeId node);
    HTREEITEM tree_child(HTREEITEM parent, std::size_t row);
    int px(int value) const;

    HWND hwnd_ = nullptr;
    bool shown_ = false;
    bool ended_ = false;
    bool tray_added_ = false;
    UINT dpi_ = 96;
    UINT taskbar_created_ = 0;
    int short_wait_;  // idle_timeout while the long wait is off
    FilterState filters_;
    std::wstring last_command_;
    SearchMemory memory_;
    TextSearch files_search_{TextSearch::FirstMiss::finished};
    std::string files_text_;  // what the files edit shows, Windows-1251, CR LF line ends
    TreeSearch tree_search_;
    // The tree's items are made as the user opens them; each item's lParam is
    // its node in tree_model_.
    LazyDataTree tree_model_;

    HWND tabs_ = nullptr;
    std::array<HWND, 4> lists_{};
    std::array<ExchangeList, 4> rows_{ExchangeList(RecordList::pk7), ExchangeList(RecordList::json),
                                      ExchangeList(RecordList::pk7_errors),
                                      ExchangeList(RecordList::json_errors)};
    std::array<HWND, 4> filters_edits_{};
    std::array<HWND, 4> pauses_{};
    std::array<HWND, 4> statuses_{};
    std::array<HWND, kFilterBoxCount> boxes_{};
    HWND files_edit_ = nullptr;
    HWND files_box_ = nullptr;
    HWND tree_ = nullptr;
    HWND send_ = nullptr;
    HWND clear_ = nullptr;
    HWND save_ = nullptr;
    HWND refresh_ = nullptr;
    HFONT ui_font_ = nullptr;
    HFONT console_font_ = nullptr;
    LOGFONTW console_logfont_{};
    bool console_font_chosen_ = false;
    HIMAGELIST images_ = nullptr;
    HICON big_icon_ = nullptr;
    HICON small_icon_ = nullptr;
    std::wstring display_text_;  // the list text handed out last
};

}  // namespace korvan::win32
