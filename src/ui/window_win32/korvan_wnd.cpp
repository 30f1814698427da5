/*
 * Runs the debug console window of the Windows build, which lives mostly in the tray and shows
 * when asked. Six tabs share one page area. Four tabs are virtual list views fed from the four
 * debug journals. The others are a read-only text of loaded files and a tree built lazily from a
 * device snapshot. A 1 s-style timer (timer_period_ms) pulls new records only into the visible
 * tab, and only while the console is shown. The same timer ends the window when stop_flag is set.
 * Commands from the tray menu, buttons, keys and dialogs all arrive through handle(), which the
 * subclassed window procedure reaches through GWLP_USERDATA. run() pumps messages until
 * end_window() sets ended_ or a quit message arrives.
 */
#include "ui/window_win32/korvan_wnd.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>

#include "core/files.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "platform/codepage.h"
#include "platform/wide_text_win32.h"
#include "ui/about_text.h"
#include "ui/console_state.h"
#include "ui/journal.h"
#include "ui/list_search.h"
#include "ui/loaded_files.h"
#include "ui/record_text.h"
#include "ui/record_viewer.h"
#include "ui/typed_command.h"
#include "ui/window_win32/dialogs.h"
#include "ui/window_win32/resource_ids.h"
#include "ui/window_win32/viewer.h"
#include "ui/window_win32/win_text.h"

namespace korvan::win32 {
namespace {

// Indexed by tab number, so this order must match the tab constants: tab_pk7, tab_json, the two
// error tabs, files, tree.
const char* const kTabCaptions[] = {"Ядро<->Прибор (ПК7)", "Ядро<->Web (JSON)", "Ошибки: ПК7",
                                    "Ошибки: JSON",        "Загруженные файлы", "Структуры данных"};

// Ties one filter check box to its control id and caption; create_controls and show_tab_controls
// walk kBoxes to build and show the boxes.
struct BoxLook {
    FilterBox box;
    WORD id;
    const char* caption;
};

// In FilterBox order, with the control ids of the window's description.
constexpr BoxLook kBoxes[kFilterBoxCount] = {
    {FilterBox::sent_master, 1005, "Передано из ядра в прибор"},
    {FilterBox::sent_raw, 1015, "Исходные байты"},
    {FilterBox::sent_commands, 1016, "Команды"},
    {FilterBox::sent_receipts, 1017, "Квитанции"},
    {FilterBox::sent_firmware, 1018, "Прошивка"},
    {FilterBox::received_master, 1006, "Получено ядром из прибора:"},
    {FilterBox::received_raw, 1007, "Исходные байты"},
    {FilterBox::received_telemetry, 1008, "Телеметрия"},
    {FilterBox::received_config, 1009, "Конфигурация"},
    {FilterBox::received_receipts, 1010, "Квитанции"},
    {FilterBox::received_logs, 1011, "Логи"},
    {FilterBox::received_events, 1012, "События"},
    {FilterBox::json_out, 1013, "Передано из ядра в Web-приложение"},
    {FilterBox::json_in, 1014, "Получено ядром из Web-приложения"},
};

// Icon resources in the order of the image list's indices, which list_image() returns; changing
// the order changes which icon a record kind gets.
constexpr int kListIcons[image_count] = {ICON_OUT_RAW,      ICON_IN_RAW,      ICON_IN_TELEMETRY,
                                         ICON_IN_CONFIG,    ICON_IN_RECEIPT,  ICON_IN_LOG,
                                         ICON_IN_EVENT,     ICON_OUT_COMMAND, ICON_OUT_RECEIPT,
                                         ICON_OUT_FIRMWARE, ICON_ERROR,       ICON_OTHER};

// The two JSON boxes belong to the web tab; every other box is shown on the device tab.
bool is_device_box(FilterBox box) {
    return box != FilterBox::json_out && box != FilterBox::json_in;
}

// Only called with a record tab (pk7 to json_errors); the default branch therefore stands for
// tab_json_errors.
debug_msg& journal_of(int tab) {
    switch (tab) {
        case KorvanWnd::tab_pk7:
            return pk7_journal;
        case KorvanWnd::tab_json:
            return json_journal;
        case KorvanWnd::tab_pk7_errors:
            return pk7_error_journal;
        default:
            return json_error_journal;
    }
}

// Bare LF line ends as CR LF, which the edit control needs to break lines.
std::string with_crlf(const std::string& text) {
    // For example "a\nb\r\nc" becomes "a\r\nb\r\nc": an LF already preceded by CR is left alone,
    // so the text is never doubled to CR CR LF.
    std::string out;
    // Reserves about one extra byte per 32 characters for the inserted CRs; the string still grows
    // if there are more line ends.
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

// Children start at 10x10 at the origin; lay_out() gives them their real places, so creation order
// and layout are independent.
HWND create_child(HWND parent, const wchar_t* window_class, const std::wstring& text, DWORD style,
                  WORD id, DWORD ex_style = 0) {
    // The control id travels in the HMENU argument, which is how a child window gets the id later
    // seen in WM_COMMAND and WM_NOTIFY.
    return CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | style, 0, 0, 10, 10,
                           parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

// Registers the class once per process; the class procedure is DefWindowProcW, and each window is
// subclassed to KorvanWnd::procedure after creation.
void register_class() {
    static bool registered = false;
    if (registered) {
        return;
    }
    // 0xFF asks for every common control class, including the tab, list view and tree view used
    // here.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = DefWindowProcW;
    window.hInstance = GetModuleHandleW(nullptr);
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system convention for a class brush: a colour index plus one, here the dialog face
    // colour.
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = KorvanWnd::window_class;
    window.hIcon = static_cast<HICON>(LoadImageW(window.hInstance, MAKEINTRESOURCEW(ICON_KORVAN),
                                                 IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    RegisterClassExW(&window);
    registered = true;
}

}  // namespace

// Relies on kBoxes being in FilterBox order, so the enum value doubles as the array index.
WORD KorvanWnd::box_id(FilterBox which) {
    return kBoxes[static_cast<std::size_t>(which)].id;
}

// short_wait_ is the time-out the settings box restores when the long wait is unticked.
KorvanWnd::KorvanWnd() : short_wait_(idle_timeout.load()) {
    // If the long wait is already active at start, the default time-out is taken as the short one
    // instead.
    if (short_wait_ == kLongIdleTimeout) {
        short_wait_ = kDefaultIdleTimeout;
    }
    register_class();
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, window_class,
                            wide("Ядро конфигуратора: Отладка").c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                            1000, 640, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) {
        // No desktop to show a window on: the program goes on without one.
        ended_ = true;
        return;
    }
    // The object pointer must be stored before the procedure is replaced, since procedure() looks
    // it up on every message; messages before this point get the default handling.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KorvanWnd::procedure));
    dpi_ = GetDpiForWindow(hwnd_);
    // The designed size at this monitor's scale, within its work area (a
    // small screen gets a window it can show whole).
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // Puts the window in the work area's top-left corner, at 1000x640 design pixels scaled by
    // px(). At 144 dpi that is 1500x960, cut to the work area when it is smaller.
    SetWindowPos(hwnd_, nullptr, work.left, work.top,
                 std::min<int>(px(1000), work.right - work.left),
                 std::min<int>(px(640), work.bottom - work.top), SWP_NOZORDER);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // LR_SHARED icons are owned by the system and are not destroyed in the destructor.
    big_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_KORVAN), IMAGE_ICON,
                                              GetSystemMetricsForDpi(SM_CXICON, dpi_),
                                              GetSystemMetricsForDpi(SM_CYICON, dpi_), LR_SHARED));
    small_icon_ =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_KORVAN), IMAGE_ICON,
                                      GetSystemMetricsForDpi(SM_CXSMICON, dpi_),
                                      GetSystemMetricsForDpi(SM_CYSMICON, dpi_), LR_SHARED));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));

    // Fonts and the image list must exist before create_controls(), which hands them to the
    // controls.
    create_fonts();
    create_images();
    create_controls();
    add_tray_icon();

    // The console starts hidden; show_console() is the only step that sets shown_.
    shown_ = false;
    console_created();
    // The timer drives both the journal polling and the check of stop_flag, so it runs even while
    // the window is hidden.
    SetTimer(hwnd_, timer_id, timer_period_ms, nullptr);
    // Lays out and selects the first tab only after every control exists, since both touch all of
    // them.
    lay_out();
    select_tab(tab_pk7);
}

KorvanWnd::~KorvanWnd() {
    // Clears the shared flag so nothing treats the console as shown once this object is gone.
    console_shown = false;
    // Same removal as in end_window(), which clears tray_added_ so the icon is not deleted twice.
    if (tray_added_) {
        NOTIFYICONDATAW tray{};
        tray.cbSize = sizeof tray;
        tray.hWnd = hwnd_;
        tray.uID = ICON_KORVAN;
        Shell_NotifyIconW(NIM_DELETE, &tray);
    }
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        // Detaches the object first so messages sent during DestroyWindow fall through to
        // DefWindowProcW rather than reaching a half-destroyed object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (HFONT font : {ui_font_, console_font_}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    if (images_ != nullptr) {
        ImageList_Destroy(images_);
    }
}

// Converts 96-dpi design pixels to the window's dpi with rounding; at 120 dpi px(16) is 20, at 144
// dpi it is 24.
int KorvanWnd::px(int value) const {
    return MulDiv(value, static_cast<int>(dpi_), 96);
}

void KorvanWnd::create_fonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // Uses the metrics for this window's dpi, so the fonts are sized for its monitor; it is called
    // again on WM_DPICHANGED.
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_);
    if (ui_font_ != nullptr) {
        DeleteObject(ui_font_);
    }
    ui_font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    // Once the user picks a font in the settings, console_logfont_ is kept as chosen across DPI
    // changes and is only recreated.
    if (!console_font_chosen_) {
        // Records line up column by column in a fixed-width font; the
        // settings dialog may still choose another.
        console_logfont_ = metrics.lfMessageFont;
        console_logfont_.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        const std::wstring face = L"Consolas";
        // The face name is short enough for lfFaceName, and the explicit terminator ends it since
        // copy() writes none.
        face.copy(console_logfont_.lfFaceName, face.size());
        console_logfont_.lfFaceName[face.size()] = L'\0';
    }
    if (console_font_ != nullptr) {
        DeleteObject(console_font_);
    }
    console_font_ = CreateFontIndirectW(&console_logfont_);
}

// Rebuilt on DPI change so the icons match px(16) at the new scale; the lists must then be given
// the new list.
void KorvanWnd::create_images() {
    if (images_ != nullptr) {
        ImageList_Destroy(images_);
    }
    const int size = px(16);
    images_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, image_count, 0);
    for (const int id : kListIcons) {
        const HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
        // The image list keeps its own copy of the icon, so the loaded one is destroyed right
        // away.
        ImageList_AddIcon(images_, icon);
        DestroyIcon(icon);
    }
}

void KorvanWnd::create_controls() {
    tabs_ = create_child(hwnd_, WC_TABCONTROLW, L"", WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                         id_tabs);
    // Tab item index equals the tab constant, which current_tab() and the control id arithmetic
    // rely on.
    for (int tab = 0; tab < tab_count; ++tab) {
        std::wstring caption = wide(kTabCaptions[tab]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(tab),
                     reinterpret_cast<LPARAM>(&item));
    }
    const std::wstring header =
        wide("      -->  передано из ядра                     <--  получено ядром");
    // One set per record tab (list, filter edit, pause button, status line), with ids id_first_x +
    // tab so on_command and on_notify can recover the tab by subtraction.
    for (int tab = tab_pk7; tab <= tab_json_errors; ++tab) {
        // LVS_OWNERDATA makes each list virtual: it stores only a count, and row text and icons
        // are asked for through LVN_GETDISPINFOW.
        DWORD style = WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS;
        // The two error tabs get no header row.
        if (tab > tab_json) {
            style |= LVS_NOCOLUMNHEADER;
        }
        const HWND list =
            create_child(hwnd_, WC_LISTVIEWW, L"", style, static_cast<WORD>(id_first_list + tab));
        ListView_SetExtendedListViewStyle(
            list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
        ListView_SetImageList(list, images_, LVSIL_SMALL);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        std::wstring text = tab <= tab_json ? header : std::wstring();
        column.pszText = text.data();
        // One very wide column so a long record stays on one line and the list scrolls sideways
        // instead of cutting it.
        column.cx = px(2500);
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        lists_[static_cast<std::size_t>(tab)] = list;
        const auto index = static_cast<std::size_t>(tab);
        filters_edits_[index] =
            create_child(hwnd_, WC_EDITW, L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                         static_cast<WORD>(id_first_filter + tab), WS_EX_CLIENTEDGE);
        SendMessageW(
            filters_edits_[index], EM_SETCUEBANNER, TRUE,
            reinterpret_cast<LPARAM>(wide("Фильтр: только записи, содержащие этот текст").c_str()));
        pauses_[index] = create_child(hwnd_, WC_BUTTONW, wide("Пауза"),
                                      WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE,
                                      static_cast<WORD>(id_first_pause + tab));
        statuses_[index] = create_child(hwnd_, WC_STATICW, L"", SS_LEFT | SS_NOPREFIX,
                                        static_cast<WORD>(id_first_status + tab));
    }
    files_edit_ = create_child(hwnd_, WC_EDITW, L"",
                               WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                   ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                               id_files_edit);
    // A limit of zero lifts the edit control's default text limit, so a long files listing is not
    // cut short.
    SendMessageW(files_edit_, EM_SETLIMITTEXT, 0, 0);
    tree_ = create_child(hwnd_, WC_TREEVIEWW, L"",
                         WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                             TVS_SHOWSELALWAYS,
                         id_tree);
    // BS_CHECKBOX rather than BS_AUTOCHECKBOX, so a click does not tick the box by itself;
    // on_filter_clicked decides the state and sync_filter_boxes shows it.
    for (const BoxLook& look : kBoxes) {
        boxes_[static_cast<std::size_t>(look.box)] =
            create_child(hwnd_, WC_BUTTONW, wide(look.caption), WS_TABSTOP | BS_CHECKBOX, look.id);
    }
    files_box_ = create_child(hwnd_, WC_BUTTONW, wide("Отображать файлы"),
                              WS_TABSTOP | BS_AUTOCHECKBOX, id_files_box);
    send_ = create_child(hwnd_, WC_BUTTONW, wide("Отправить команду"), WS_TABSTOP, id_send);
    clear_ = create_child(hwnd_, WC_BUTTONW, wide("Очистить"), WS_TABSTOP, id_clear);
    save_ = create_child(hwnd_, WC_BUTTONW, wide("Сохранить..."), WS_TABSTOP, id_save);
    refresh_ = create_child(hwnd_, WC_BUTTONW, wide("Обновить"), WS_TABSTOP, id_refresh);

    apply_fonts();
}

// Every control takes the window's font; the lists, the files text and the
// tree then take the console font over it.
void KorvanWnd::apply_fonts() {
    // The lambda captures nothing, so it converts to the callback EnumChildWindows needs, and the
    // font travels through the LPARAM.
    EnumChildWindows(
        hwnd_,
        [](HWND child, LPARAM font) {
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(ui_font_));
    apply_console_font();
}

void KorvanWnd::apply_console_font() {
    // The four record lists, the files text and the tree.
    for (HWND console : {lists_[0], lists_[1], lists_[2], lists_[3], files_edit_, tree_}) {
        SendMessageW(console, WM_SETFONT, reinterpret_cast<WPARAM>(console_font_), TRUE);
    }
}

void KorvanWnd::add_tray_icon() {
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = hwnd_;
    tray.uID = ICON_KORVAN;
    tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray.uCallbackMessage = tray_message;
    tray.hIcon = small_icon_;
    // The tip is cut to the szTip buffer less one character; the zeroed struct supplies the
    // terminator.
    const std::wstring tip = wide("Сохранение конфигурации СПИ \"Толвин\"");
    tip.copy(tray.szTip, std::size(tray.szTip) - 1);
    // A failure is not reported: the tray may come later (TaskbarCreated).
    tray_added_ = Shell_NotifyIconW(NIM_ADD, &tray) != FALSE;
}

void KorvanWnd::show_tray_menu() {
    // The menu commands come back as WM_COMMAND with these ids and go through on_command like the
    // buttons.
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, cmd_show, wide("Отладка").c_str());
    AppendMenuW(menu, MF_STRING, cmd_settings, wide("Настройки").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, cmd_about, wide("О программе").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, cmd_exit, wide("Выход").c_str());
    POINT at{};
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if our window is
    // in the foreground.
    SetForegroundWindow(hwnd_);
    TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
    // The usual companion step to SetForegroundWindow for tray menus; it lets the menu work again
    // the next time it is opened.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

// Everything is placed in design pixels scaled by px(): the tab control above a bottom band
// px(160) high, the page controls inside the tab, then the check boxes and buttons in the band.
void KorvanWnd::lay_out() {
    RECT client;
    GetClientRect(hwnd_, &client);
    const int width = client.right;
    const int height = client.bottom;
    const int band = px(160);
    // The page keeps at least px(60) of height even when the client area is shorter than the band.
    RECT page{px(16), px(5), width - px(16), std::max(height - band, px(60))};
    MoveWindow(tabs_, page.left, page.top, page.right - page.left, page.bottom - page.top, TRUE);
    // The page controls fill the tab's display area.
    RECT inner{0, 0, page.right - page.left, page.bottom - page.top};
    // TCM_ADJUSTRECT with FALSE shrinks the rectangle from the whole tab control to its display
    // area, which is then moved into client coordinates.
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
    OffsetRect(&inner, page.left, page.top);
    for (HWND pane : {files_edit_, tree_}) {
        MoveWindow(pane, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top,
                   TRUE);
        // Raised above the tab control, which is their sibling, so they draw over it rather than
        // under it.
        SetWindowPos(pane, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // A record page: the filter and the pause above the list, the counts under it.
    const int line = px(24);
    const int gap = px(3);
    const int pause_width = px(90);
    for (std::size_t tab = 0; tab < lists_.size(); ++tab) {
        const int page_width = inner.right - inner.left;
        MoveWindow(filters_edits_[tab], inner.left, inner.top, page_width - pause_width - gap, line,
                   TRUE);
        MoveWindow(pauses_[tab], inner.right - pause_width, inner.top, pause_width, line, TRUE);
        const int list_top = inner.top + line + gap;
        // The list takes what is left between the filter row and the status line.
        const int list_bottom = inner.bottom - line;
        MoveWindow(lists_[tab], inner.left, list_top, page_width, list_bottom - list_top, TRUE);
        MoveWindow(statuses_[tab], inner.left, list_bottom + gap, page_width, line - gap, TRUE);
        for (HWND control : {filters_edits_[tab], pauses_[tab], lists_[tab], statuses_[tab]}) {
            SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    // The band: the "sent" row 140 px above the bottom, the received rows
    // below it; the web tab's boxes and the files box take the same places.
    const int row_height = px(22);
    const int row0 = height - px(140);
    const int master_width = px(215);
    const int detail_width = px(125);
    const int left = px(16);
    const int button_width = px(170);
    // Four detail columns where they fit beside the buttons, else three (the
    // groups then take one more row each).
    const int columns =
        left + master_width + 4 * detail_width + px(8) + button_width + px(16) <= width ? 4 : 3;
    // Column 0 is the group's master box; detail column c starts after the master width plus c-1
    // detail widths, and each box is 6 design px narrower than its slot.
    const auto place = [&](FilterBox which, int row, int column) {
        const int x = column == 0 ? left : left + master_width + (column - 1) * detail_width;
        const int w = column == 0 ? master_width - px(6) : detail_width - px(6);
        MoveWindow(box(which), x, row0 + row * row_height, w, row_height, TRUE);
    };
    place(FilterBox::sent_master, 0, 0);
    for (int i = 0; i < 4; ++i) {
        place(static_cast<FilterBox>(static_cast<int>(FilterBox::sent_raw) + i), i / columns,
              1 + i % columns);
    }
    // Rounds the four sent details up to whole rows. With 4 columns the received group starts on
    // row 1, and its six details fill rows 1 and 2. With 3 columns the sent details take rows 0
    // and 1, the received group starts on row 2, and its details fill rows 2 and 3.
    const int received_row = (4 + columns - 1) / columns;
    place(FilterBox::received_master, received_row, 0);
    for (int i = 0; i < 6; ++i) {
        place(static_cast<FilterBox>(static_cast<int>(FilterBox::received_raw) + i),
              received_row + i / columns, 1 + i % columns);
    }
    MoveWindow(box(FilterBox::json_out), left, row0, px(420), row_height, TRUE);
    MoveWindow(box(FilterBox::json_in), left, row0 + row_height, px(420), row_height, TRUE);
    MoveWindow(files_box_, left, height - px(147), px(300), row_height, TRUE);
    // Buttons on the right: sending 147 px above the bottom, clearing and
    // refreshing 100 px, saving below them.
    const int button_height = px(28);
    const int right = width - px(16) - button_width;
    MoveWindow(send_, right, height - px(147), button_width, button_height, TRUE);
    MoveWindow(clear_, right, height - px(100), button_width, button_height, TRUE);
    // Clear and refresh share one place; show_tab_controls never shows both, since clear belongs
    // to the two exchange tabs and refresh to the tree.
    MoveWindow(refresh_, right, height - px(100), button_width, button_height, TRUE);
    MoveWindow(save_, right, height - px(62), button_width, button_height, TRUE);
}

int KorvanWnd::current_tab() const {
    return static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
}

void KorvanWnd::select_tab(int tab) {
    SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    show_tab_controls(tab);
}

void KorvanWnd::show_tab_controls(int tab) {
    // Search positions refer to the previous page's content, so switching pages starts every
    // search afresh.
    files_search_.reset_position();
    tree_search_.reset();
    const auto show = [](HWND control, bool visible) {
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    };
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const bool visible = static_cast<int>(i) == tab;
        for (HWND control : {lists_[i], filters_edits_[i], pauses_[i], statuses_[i]}) {
            show(control, visible);
        }
    }
    show(files_edit_, tab == tab_files);
    show(tree_, tab == tab_tree);
    for (const BoxLook& look : kBoxes) {
        const bool visible = (tab == tab_pk7 && is_device_box(look.box)) ||
                             (tab == tab_json && !is_device_box(look.box));
        show(box(look.box), visible);
    }
    show(files_box_, tab == tab_files);
    show(send_, tab == tab_pk7);
    show(clear_, tab == tab_pk7 || tab == tab_json);
    // Save is offered on the four record tabs only.
    show(save_, tab <= tab_json_errors);
    show(refresh_, tab == tab_tree);
    // The device tab re-applies the master boxes and switches, so its boxes match filters_ when it
    // shows; the tree tab takes a fresh snapshot each time it is opened.
    if (tab == tab_pk7) {
        reapply_masters(filters_);
        apply_switches(filters_);
    } else if (tab == tab_tree) {
        rebuild_tree();
    }
}

void KorvanWnd::on_filter_clicked(FilterBox which) {
    // The box does not toggle by itself, so the new state is the opposite of the shown one;
    // unchecked means the click turns it on.
    const bool now_checked = SendMessageW(box(which), BM_GETCHECK, 0, 0) != BST_CHECKED;
    click_filter_box(filters_, which, now_checked);
    apply_switches(filters_);
    // click_filter_box may change other boxes too (a master and its details), so every box is
    // refreshed from filters_.
    sync_filter_boxes();
}

void KorvanWnd::sync_filter_boxes() {
    for (int i = 0; i < kFilterBoxCount; ++i) {
        SendMessageW(boxes_[static_cast<std::size_t>(i)], BM_SETCHECK,
                     filters_.checked[static_cast<std::size_t>(i)] ? BST_CHECKED : BST_UNCHECKED,
                     0);
    }
}

// console_shown_now() updates the shared console state; the shown file text may have changed, so
// the search position is reset.
void KorvanWnd::show_console() {
    shown_ = true;
    console_shown_now();
    files_search_.reset_position();
    ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void KorvanWnd::hide_console() {
    shown_ = false;
    console_hidden_now();
    ShowWindow(hwnd_, SW_HIDE);
    // Hiding drops the rows of the two exchange lists and the files text; the error lists keep
    // theirs.
    for (int tab : {tab_pk7, tab_json}) {
        rows_[static_cast<std::size_t>(tab)].clear();
        show_list_count(tab);
    }
    SetWindowTextW(files_edit_, L"");
    files_text_.clear();
    files_search_.reset_text();
}

void KorvanWnd::on_timer() {
    // stop_flag can be set outside this window, and the timer is where the window notices it.
    if (stop_flag) {
        end_window();
        return;
    }
    if (console_shown) {
        fill_current_tab();
    }
}

void KorvanWnd::fill_current_tab() {
    // Only the visible tab is filled; the journals of the other tabs keep their records until
    // their tab is shown and the timer takes them.
    const int tab = current_tab();
    if (tab >= tab_pk7 && tab <= tab_json_errors) {
        std::vector<DebugRecord> records;
        journal_of(tab).take_all(records);
        if (!records.empty()) {
            add_records(tab, records);
        }
    } else if (tab == tab_files) {
        std::string taken;
        // The files text is replaced whole, and only when take_loaded_files reports something new.
        if (take_loaded_files(taken)) {
            files_text_ = with_crlf(taken);
            SetWindowTextW(files_edit_, wide_from_cp1251(files_text_).c_str());
            files_search_.reset_text();
        }
    }
}

void KorvanWnd::add_records(int tab, std::vector<DebugRecord>& records) {
    ExchangeList& rows = rows_[static_cast<std::size_t>(tab)];
    const HWND view = list(tab);
    // Selected rows and a reader scrolled down keep their records while newer
    // ones arrive above.
    std::vector<int> selected;
    // Rows selected before the update, in ascending order; ListView_GetNextItem returns -1 after
    // the last.
    for (int row = ListView_GetNextItem(view, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(view, row, LVNI_SELECTED)) {
        selected.push_back(row);
    }
    const int top = ListView_GetTopIndex(view);
    // Counted before append(), since it must say how many rows the new records add at the top of
    // this list (for example a paused or filtered list may add none).
    const int added = static_cast<int>(rows.rows_added_by(records));
    rows.append(records);
    rows.trim();
    const int count = static_cast<int>(rows.shown_count());
    // LVSICF_NOSCROLL keeps the view where it is; the scroll below then moves it by the added
    // rows.
    ListView_SetItemCountEx(view, count, LVSICF_NOSCROLL);
    if (added > 0 && !selected.empty()) {
        ListView_SetItemState(view, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (const int row : selected) {
            // Each selected row moves down by `added`. Row 2 with 3 added becomes row 5, and is
            // dropped if trim() left fewer rows.
            if (row + added < count) {
                ListView_SetItemState(view, row + added, LVIS_SELECTED, LVIS_SELECTED);
            }
        }
    }
    // A list scrolled to the very top follows the newest rows; otherwise it scrolls by `added`
    // rows at the current row height, so the same records stay in view.
    if (added > 0 && top > 0) {
        RECT item{};
        ListView_GetItemRect(view, 0, &item, LVIR_BOUNDS);
        ListView_Scroll(view, 0, added * (item.bottom - item.top));
    }
    InvalidateRect(view, nullptr, FALSE);
    update_status(tab);
}

void KorvanWnd::show_list_count(int tab) {
    // Used when the row set changes wholesale (clear, filter), so any selection no longer names
    // the same records and is dropped.
    ListView_SetItemState(list(tab), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list(tab), static_cast<int>(rows(tab).shown_count()), 0);
    InvalidateRect(list(tab), nullptr, TRUE);
    update_status(tab);
}

void KorvanWnd::update_status(int tab) {
    SetWindowTextW(statuses_[static_cast<std::size_t>(tab)],
                   wide(list_status_text(rows(tab))).c_str());
}

void KorvanWnd::set_list_filter(int tab, const std::string& text) {
    // The filter text is UTF-8; set_filter decides which rows are shown, and the count and status
    // follow.
    rows_[static_cast<std::size_t>(tab)].set_filter(text);
    show_list_count(tab);
}

void KorvanWnd::set_list_paused(int tab, bool paused) {
    ExchangeList& rows = rows_[static_cast<std::size_t>(tab)];
    const HWND button = pauses_[static_cast<std::size_t>(tab)];
    // The check and caption are set even when the state is unchanged, so the button always matches
    // the list.
    SendMessageW(button, BM_SETCHECK, paused ? BST_CHECKED : BST_UNCHECKED, 0);
    // The button says what a click does next.
    SetWindowTextW(button, wide(paused ? "Продолжить" : "Пауза").c_str());
    if (paused == rows.paused()) {
        return;
    }
    if (paused) {
        rows.pause();
        update_status(tab);
        return;
    }
    // Records held while paused are added as one batch through add_records, with the same
    // selection and scroll keeping.
    std::vector<DebugRecord> held = rows.resume();
    add_records(tab, held);
}

void KorvanWnd::end_window() {
    // A second call does nothing, so on_timer, exit_program and the constructor's failure path may
    // all reach it.
    if (ended_) {
        return;
    }
    ended_ = true;
    KillTimer(hwnd_, timer_id);
    if (tray_added_) {
        NOTIFYICONDATAW tray{};
        tray.cbSize = sizeof tray;
        tray.hWnd = hwnd_;
        tray.uID = ICON_KORVAN;
        Shell_NotifyIconW(NIM_DELETE, &tray);
        // Cleared so the destructor does not delete the tray icon again.
        tray_added_ = false;
    }
    shown_ = false;
    console_shown = false;
    // Destroying the window ends every dialog it owns; the quit message then
    // unwinds whatever modal loop is running, and the program's loop.
    ShowWindow(hwnd_, SW_HIDE);
    PostQuitMessage(0);
}

void KorvanWnd::exit_program() {
    // Sets the shared stop flag as well as ending the window, so other parts of the program see
    // the exit.
    stop_flag = true;
    end_window();
}

void KorvanWnd::open_settings() {
    LOGFONTW font = console_logfont_;
    // With the console hidden the dialog has no owner and is not tied to the hidden window. The
    // font is applied only if the window has not ended while the dialog was open.
    if (run_settings(shown_ ? hwnd_ : nullptr, font, short_wait_) && !ended_) {
        set_console_font(font);
    }
}

void KorvanWnd::set_console_font(const LOGFONTW& font) {
    console_logfont_ = font;
    console_font_chosen_ = true;
    // The new font is applied before the old one is deleted, so no control is ever left holding a
    // deleted font.
    const HFONT old = console_font_;
    console_font_ = CreateFontIndirectW(&console_logfont_);
    apply_console_font();
    DeleteObject(old);
}

void KorvanWnd::open_about() {
    std::optional<std::string> notes;
    std::string content;
    // If the notes file cannot be read, about_text gets no notes.
    if (read_whole_file("js/whatsnew.txt", content)) {
        notes = std::move(content);
    }
    run_about(shown_ ? hwnd_ : nullptr, about_text(notes));
}

void KorvanWnd::send_command() {
    const EnteredLine line = ask_line(hwnd_, wide("Введите команду"), last_command_, false);
    // ended_ is checked because the program may have ended while the modal dialog was open; an
    // empty line sends nothing and is not remembered.
    if (!line.accepted || line.text.empty() || ended_) {
        return;
    }
    last_command_ = line.text;
    // The command is sent in Windows-1251; a non-empty message from typed_command_message is shown
    // to the user.
    const std::string refusal =
        typed_command_message(send_typed_command(cp1251_from_wide(line.text)));
    if (!refusal.empty()) {
        show_message(hwnd_, wide(refusal));
    }
}

void KorvanWnd::clear_list() {
    const int tab = current_tab();
    if (tab == tab_pk7 || tab == tab_json) {
        rows_[static_cast<std::size_t>(tab)].clear();
        show_list_count(tab);
    }
}

void KorvanWnd::open_viewer(int tab, int row) {
    // Covers row -1, which ListView_GetNextItem gives when nothing is focused and selected, and
    // rows past the shown count.
    if (tab < tab_pk7 || tab > tab_json_errors || row < 0 ||
        static_cast<std::size_t>(row) >= rows(tab).shown_count()) {
        return;
    }
    // The viewer works one byte per character (Windows-1251); the record as
    // posted goes along for its hex view.
    const DebugRecord& posted = rows(tab).shown(static_cast<std::size_t>(row));
    // A single-record viewer over the Windows-1251 copy, with the posted record passed along
    // unconverted.
    run_viewer(hwnd_, RecordViewer::single(record_cp1251(posted)), memory_, console_font_,
               {posted});
}

void KorvanWnd::copy_selection(int tab) {
    // Oldest first, like a saved list: the bottom selected row first.
    std::vector<const DebugRecord*> records;
    const HWND view = list(tab);
    for (int row = ListView_GetNextItem(view, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(view, row, LVNI_SELECTED)) {
        // Inserting at the front reverses the ascending row order, since newer records are on top,
        // so the text runs oldest to newest.
        records.insert(records.begin(), &rows(tab).shown(static_cast<std::size_t>(row)));
    }
    // The clipboard of Windows ends its lines with CR LF.
    const std::wstring text = platform::wide_of_utf8(saved_text(records, "\r\n"));
    if (text.empty() || !OpenClipboard(hwnd_)) {
        return;
    }
    EmptyClipboard();
    // Room for the text and its terminating null, as CF_UNICODETEXT needs.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        // After a successful SetClipboardData the clipboard owns the memory; only on failure is it
        // freed here.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

bool KorvanWnd::save_list(int tab, const std::wstring& path) {
    // What the list shows (the filter applies), oldest first, UTF-8.
    const std::string out = saved_text(rows(tab).shown_oldest_first());
    // CREATE_ALWAYS replaces an existing file; the save dialog has already asked before
    // overwriting.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool whole =
        WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) != FALSE &&
        written == out.size();
    // Success needs the whole text written and the handle closed without error.
    return CloseHandle(file) != FALSE && whole;
}

void KorvanWnd::ask_save_list() {
    const int tab = current_tab();
    // Only the four record tabs have a list to save.
    if (tab > tab_json_errors) {
        return;
    }
    // The user's documents, or their profile: never the program's folder,
    // which is read-only once installed.
    std::wstring folder;
    for (const KNOWNFOLDERID& known : {FOLDERID_Documents, FOLDERID_Profile}) {
        PWSTR found = nullptr;
        if (folder.empty() && SUCCEEDED(SHGetKnownFolderPath(known, 0, nullptr, &found))) {
            folder = found;
        }
        // Called for every attempt; SHGetKnownFolderPath allocates even on some failures, and a
        // null pointer is accepted.
        CoTaskMemFree(found);
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const LocalDateTime moment{now.wYear, now.wMonth,  now.wDay,
                               now.wHour, now.wMinute, now.wSecond};
    wchar_t path[MAX_PATH * 4] = {};
    const std::wstring name = wide(default_save_name(static_cast<RecordList>(tab), moment));
    // Leaves at least the last character of the zeroed buffer as the terminator; the dialog writes
    // the chosen path back into the same buffer.
    name.copy(path, std::min(name.size(), std::size(path) - 1));
    // Pairs of description and pattern separated by nulls; the final null plus the string's own
    // terminator end the list with the double null the dialog needs.
    const std::wstring filter = wide("Текст (*.txt)") + L'\0' + L"*.txt" + L'\0' +
                                wide("Все файлы (*.*)") + L'\0' + L"*.*" + L'\0';
    const std::wstring title = wide("Сохранить список");
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = static_cast<DWORD>(std::size(path));
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // The file is written only if the user confirmed and the window did not end while the dialog
    // was open.
    if (GetSaveFileNameW(&dialog) && !ended_ && !save_list(tab, path)) {
        show_message(hwnd_, wide("Не удалось записать файл ") + path);
    }
}

void KorvanWnd::rebuild_tree() {
    // data_lock is held only while the snapshot is copied; the labels of a
    // subtree are made when the user first opens it.
    tree_model_ = LazyDataTree(take_tree_snapshot(device));
    tree_search_.reset();
    // Redrawing is off while the tree is emptied and refilled, so it repaints once.
    SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(tree_);
    // Only the top level is inserted here; deeper levels come through TVN_ITEMEXPANDINGW or
    // tree_child.
    insert_tree_children(TVI_ROOT, LazyDataTree::kRoot);
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree_, nullptr, TRUE);
}

void KorvanWnd::insert_tree_children(HTREEITEM parent, LazyDataTree::NodeId node) {
    const std::size_t count = tree_model_.child_count(node);
    for (std::size_t row = 0; row < count; ++row) {
        const LazyDataTree::NodeId child = tree_model_.child(node, row);
        std::wstring text = wide_from_cp1251(tree_model_.label(child));
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
        insert.item.pszText = text.data();
        // The item's lParam carries the model's node id, which expansion and tree_child read back
        // to fill the item's children.
        insert.item.lParam = static_cast<LPARAM>(child);
        // Marking a node as having children shows its expand button before any child item exists.
        insert.item.cChildren = tree_model_.has_children(child) ? 1 : 0;
        SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    }
}

// The row-th child of `parent`, its children made first when it has none yet.
HTREEITEM KorvanWnd::tree_child(HTREEITEM parent, std::size_t row) {
    // Items under the root are reached with TreeView_GetRoot, then by siblings.
    HTREEITEM item =
        parent == TVI_ROOT ? TreeView_GetRoot(tree_) : TreeView_GetChild(tree_, parent);
    // An unopened node has no child items yet; they are made from the node id in its lParam, as
    // expansion would do.
    if (item == nullptr && parent != TVI_ROOT) {
        TVITEMW node{};
        node.mask = TVIF_PARAM;
        node.hItem = parent;
        TreeView_GetItem(tree_, &node);
        insert_tree_children(parent, static_cast<LazyDataTree::NodeId>(node.lParam));
        item = TreeView_GetChild(tree_, parent);
    }
    // Steps row siblings forward and returns null if the parent has fewer children.
    for (; item != nullptr && row > 0; --row) {
        item = TreeView_GetNextSibling(tree_, item);
    }
    return item;
}

void KorvanWnd::search() {
    const int tab = current_tab();
    // Record tabs search through the dialog and viewer; the files tab and the tree step through
    // their own search state, one step per press.
    if (tab <= tab_json_errors) {
        search_list(tab);
    } else if (tab == tab_files) {
        apply_text_step(files_search_.press(files_text_));
    } else {
        apply_tree_step(tree_search_.press(tree_model_.built_items()));
    }
}

void KorvanWnd::search_list(int tab) {
    const ExchangeList& records = rows(tab);
    std::string text;
    bool ignore_case = false;
    // list_search_press decides from the row count whether the search dialog opens; false also
    // covers Cancel, and an ended window stops here.
    if (!ask_search_text(hwnd_, memory_, list_search_press(records.shown_count()), text,
                         ignore_case) ||
        ended_) {
        return;
    }
    // Each record is searched in Windows-1251, like the text typed, whatever
    // its own encoding.
    DebugRecord converted;
    ListSearchResult found =
        list_search_entered(memory_, text, ignore_case, records.shown_count(),
                            [&records, &converted](std::size_t row) -> const DebugRecord& {
                                converted = record_cp1251(records.shown(row));
                                return converted;
                            });
    files_search_.reset_position();
    if (!found.matches.empty()) {
        std::vector<DebugRecord> posted;
        // The posted records of the matched rows go to the viewer alongside their converted
        // matches.
        for (const std::size_t row : found.rows) {
            posted.push_back(records.shown(row));
        }
        run_viewer(hwnd_, RecordViewer::results(std::move(found.matches), memory_), memory_,
                   console_font_, std::move(posted));
    }
    // Shown after the viewer closes, or at once when nothing matched.
    show_search_message(hwnd_, found.message);
}

void KorvanWnd::apply_text_step(const TextStep& step) {
    std::string text;
    bool ignore_case = false;
    // When the step asks for the dialog and the user enters text, the search state makes the next
    // step from it, which is handled the same way. When no dialog is asked or it is cancelled, the
    // step's selection and message are applied.
    if (ask_search_text(hwnd_, memory_, step.dialog, text, ignore_case)) {
        apply_text_step(files_search_.entered(memory_, text, ignore_case));
        return;
    }
    if (step.select) {
        SetFocus(files_edit_);
        // begin and end are character positions in the edit's text, which files_text_ matches line
        // end for line end because of with_crlf.
        SendMessageW(files_edit_, EM_SETSEL, step.begin, step.end);
        SendMessageW(files_edit_, EM_SCROLLCARET, 0, 0);
    }
    show_search_message(hwnd_, step.message);
}

void KorvanWnd::apply_tree_step(const TreeStep& step) {
    std::string text;
    bool ignore_case = false;
    if (ask_search_text(hwnd_, memory_, step.dialog, text, ignore_case)) {
        apply_tree_step(tree_search_.entered(memory_, tree_model_.built_items(), text));
        return;
    }
    // The step names a top-level row and, unless kNoChild, a child row under it; tree_child
    // creates the items on the way if they were never opened.
    HTREEITEM item = step.select ? tree_child(TVI_ROOT, step.top) : nullptr;
    if (item != nullptr && step.child != TreeStep::kNoChild) {
        item = tree_child(item, step.child);
    }
    if (item != nullptr) {
        TreeView_SelectItem(tree_, item);
        TreeView_EnsureVisible(tree_, item);
        SetFocus(tree_);
    }
    show_search_message(hwnd_, step.message);
}

// Receives WM_COMMAND from the tray menu, the buttons and the edits; ids that are not matched fall
// through to the range checks below.
void KorvanWnd::on_command(WORD id, WORD code) {
    switch (id) {
        case cmd_show:
            show_console();
            return;
        case cmd_settings:
            open_settings();
            return;
        case cmd_about:
            open_about();
            return;
        case cmd_exit:
            exit_program();
            return;
        case IDCANCEL:  // Escape
            hide_console();
            return;
        case IDOK: {  // Enter: the viewer for the selected record
            const int tab = current_tab();
            if (tab <= tab_json_errors) {
                open_viewer(tab, ListView_GetNextItem(list(tab), -1, LVNI_FOCUSED | LVNI_SELECTED));
            }
            return;
        }
        case id_send:
            send_command();
            return;
        case id_clear:
            clear_list();
            return;
        case id_save:
            ask_save_list();
            return;
        case id_refresh:
            rebuild_tree();
            return;
        case id_files_box:
            // Reads the auto check box after it has toggled and passes the state to the shared
            // file_capture flag.
            file_capture = SendMessageW(files_box_, BM_GETCHECK, 0, 0) == BST_CHECKED;
            return;
        default:
            break;
    }
    // Filter edits of the four record tabs, reacting to every change of their text.
    if (id >= id_first_filter && id < id_first_filter + 4 && code == EN_CHANGE) {
        const int tab = id - id_first_filter;
        wchar_t typed[256] = {};
        // Text beyond 255 characters is cut off here before it becomes the filter.
        GetWindowTextW(filters_edits_[static_cast<std::size_t>(tab)], typed, 256);
        set_list_filter(tab, platform::utf8_of_wide(typed));
        return;
    }
    // The pause button toggles by itself, so its check already shows the requested state.
    if (id >= id_first_pause && id < id_first_pause + 4 && code == BN_CLICKED) {
        const int tab = id - id_first_pause;
        set_list_paused(tab, SendMessageW(pauses_[static_cast<std::size_t>(tab)], BM_GETCHECK, 0,
                                          0) == BST_CHECKED);
        return;
    }
    // The remaining clicks are the filter boxes, matched by id in kBoxes.
    if (code == BN_CLICKED) {
        for (const BoxLook& look : kBoxes) {
            if (look.id == id) {
                on_filter_clicked(look.box);
                return;
            }
        }
    }
}

LRESULT KorvanWnd::on_notify(const NMHDR& header) {
    // Only meaningful for the record lists; for other senders it falls outside the record tab
    // range and is dropped below.
    const int tab = static_cast<int>(header.idFrom) - id_first_list;
    if (header.idFrom == id_tabs && header.code == TCN_SELCHANGE) {
        show_tab_controls(current_tab());
        return 0;
    }
    if (header.idFrom == id_tree && header.code == TVN_ITEMEXPANDINGW) {
        // A node's children are made the first time it is opened.
        const auto& expanding = reinterpret_cast<const NMTREEVIEWW&>(header);
        // Fills children only on the first expansion; a node that already has items keeps them.
        if ((expanding.action & TVE_EXPAND) != 0 &&
            TreeView_GetChild(tree_, expanding.itemNew.hItem) == nullptr) {
            insert_tree_children(expanding.itemNew.hItem,
                                 static_cast<LazyDataTree::NodeId>(expanding.itemNew.lParam));
        }
        // FALSE lets the expansion go ahead.
        return FALSE;
    }
    if (tab < tab_pk7 || tab > tab_json_errors) {
        return 0;
    }
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
            const ExchangeList& records = rows(tab);
            const auto row = static_cast<std::size_t>(info.item.iItem);
            if (row >= records.shown_count()) {
                return 0;
            }
            const DebugRecord& record = records.shown(row);
            if ((info.item.mask & LVIF_TEXT) != 0) {
                // The text is kept in a member because the list view reads pszText after this
                // handler returns; it is overwritten by the next row asked for.
                display_text_ = platform::wide_of_utf8(list_line(record));
                info.item.pszText = display_text_.data();
            }
            if ((info.item.mask & LVIF_IMAGE) != 0) {
                // The icon index is chosen by the list and the record's kind, as an index into the
                // image list built from kListIcons.
                info.item.iImage = list_image(records.list(), record.kind);
            }
            return 0;
        }
        case LVN_GETINFOTIPW: {
            // The whole record, however long, as the row's tip.
            auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(const_cast<NMHDR&>(header));
            const auto row = static_cast<std::size_t>(tip.iItem);
            if (row < rows(tab).shown_count() && tip.cchTextMax > 0) {
                const std::wstring text =
                    platform::wide_of_utf8(record_tooltip(rows(tab).shown(row)));
                // Cut to the tip buffer less one character, leaving room for the terminator
                // written next.
                const std::size_t length =
                    std::min(text.size(), static_cast<std::size_t>(tip.cchTextMax - 1));
                text.copy(tip.pszText, length);
                tip.pszText[length] = L'\0';
            }
            return 0;
        }
        case NM_DBLCLK:
            open_viewer(tab, reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
            return 0;
        case LVN_KEYDOWN: {
            const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
            // The high bit of GetKeyState means Ctrl is held down now; Ctrl+C copies and Ctrl+A
            // selects every row (index -1).
            if (key.wVKey == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
                copy_selection(tab);
            } else if (key.wVKey == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
                ListView_SetItemState(list(tab), -1, LVIS_SELECTED, LVIS_SELECTED);
            }
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT CALLBACK KorvanWnd::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null before the constructor stores the pointer and after the destructor clears it; then the
    // default handling applies.
    auto* self = reinterpret_cast<KorvanWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->handle(message, wparam, lparam);
}

LRESULT KorvanWnd::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // A registered message has no fixed value, so it cannot be a case label. The non-zero check
    // keeps a failed registration, which returns 0, from matching WM_NULL.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        if (!ended_) {
            add_tray_icon();  // the shell restarted: the icon comes back
        }
        return 0;
    }
    switch (message) {
        case tray_message:
            // The tray callback carries the mouse message in the low word of lparam; only a
            // right-button release opens the menu.
            if (LOWORD(lparam) == WM_RBUTTONUP && !ended_) {
                show_tray_menu();
            }
            return 0;
        // Posted by pre_translate for F3 and F7, so the search runs outside the key handling of
        // whatever control had focus.
        case search_message:
            search();
            return 0;
        case WM_TIMER:
            if (wparam == timer_id) {
                on_timer();
            }
            return 0;
        case WM_COMMAND:
            on_command(LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_NOTIFY:
            return on_notify(*reinterpret_cast<const NMHDR*>(lparam));
        case WM_CLOSE:
            // Closing hides the console; the program goes on.
            hide_console();
            return 0;
        case WM_SIZE:
            lay_out();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            // Keeps the window large enough for the band and the page at the current dpi.
            limits->ptMinTrackSize = {px(780), px(420)};
            return 0;
        }
        case WM_DPICHANGED: {
            // The new dpi is in the high word of wparam; fonts and icons are rebuilt for it before
            // the window takes the size Windows suggests.
            dpi_ = HIWORD(wparam);
            create_fonts();
            create_images();
            apply_fonts();
            // The old image list was destroyed in create_images, so each list gets the new one.
            for (int tab = 0; tab < 4; ++tab) {
                ListView_SetImageList(list(tab), images_, LVSIL_SMALL);
            }
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            lay_out();
            return 0;
        }
        default:
            return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

bool KorvanWnd::pre_translate(MSG& message) {
    // Only messages for this window or its children are handled here; the rest go to normal
    // dispatch.
    if (ended_ || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) {
        return false;
    }
    // The key message is still passed on below, so the focused control also sees it.
    if (message.message == WM_KEYDOWN && (message.wParam == VK_F3 || message.wParam == VK_F7)) {
        // F3 and F7 on any control of the window start the search.
        PostMessageW(hwnd_, search_message, 0, 0);
    }
    // Tab moves between controls, Escape hides, Enter opens the viewer.
    return IsDialogMessageW(hwnd_, &message) != FALSE;
}

void KorvanWnd::run() {
    MSG message;
    // Stops when ended_ is set, on WM_QUIT (GetMessage returns 0) or on an error (-1).
    while (!ended_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!pre_translate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace korvan::win32
