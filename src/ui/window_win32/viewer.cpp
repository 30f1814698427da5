/*
 * Shows one record in a modal dialog built from a template, with a read-only text pane, a hex
 * pane, a line-break checkbox, a hex checkbox and OK. run_viewer builds the template, keeps a
 * ViewerState on its own stack for the dialog's life, and hooks the dialog's modal loop so that
 * F3/F7 on any of its controls posts a search message to it. The dialog procedure finds the state
 * through DWLP_USER and hands each ViewerStep that RecordViewer returns to apply, which redraws,
 * asks for search text and selects the match. The hook handle and the hooked window are globals;
 * run_viewer saves them and restores whatever was set before the call.
 */
#include "ui/window_win32/viewer.h"

#include <algorithm>
#include <utility>

#include "platform/wide_text_win32.h"
#include "ui/hex_view.h"
#include "ui/window_win32/dialog_template.h"
#include "ui/window_win32/dialogs.h"
#include "ui/window_win32/resource_ids.h"
#include "ui/window_win32/win_text.h"

namespace korvan::win32 {
namespace {

constexpr UINT kSearchMessage = WM_USER + 2;  // F3 or F7, as in the main window
constexpr UINT kOpenedMessage = WM_USER + 3;  // the viewer is visible: select the first match

// Lives on run_viewer's stack while the dialog runs. memory is the caller's SearchMemory, so text
// searched here is remembered after the viewer closes. posted supplies the hex dump of the record
// at record_index. dialog stays null until WM_INITDIALOG.
struct ViewerState {
    RecordViewer viewer;
    SearchMemory& memory;
    HFONT font;
    std::vector<DebugRecord> posted;
    HWND dialog = nullptr;
};

// Globals because a hook procedure receives no user pointer; hooked_viewer is set only once the
// dialog exists.
HHOOK keys_hook = nullptr;
HWND hooked_viewer = nullptr;

// The dialog's own message loop passes every message here first: F3 and F7 on
// any control of the viewer start its search.
LRESULT CALLBACK viewer_keys(int code, WPARAM wparam, LPARAM lparam) {
    // For WH_MSGFILTER, lparam is the MSG about to be handled; a negative code must go on to
    // CallNextHookEx untouched.
    const auto* message = reinterpret_cast<const MSG*>(lparam);
    if (code >= 0 && message->message == WM_KEYDOWN &&
        (message->wParam == VK_F3 || message->wParam == VK_F7) && hooked_viewer != nullptr &&
        (message->hwnd == hooked_viewer || IsChild(hooked_viewer, message->hwnd))) {
        // Posting moves the search out of the hook and into viewer_procedure; returning 1 keeps
        // the key from reaching the control.
        PostMessageW(hooked_viewer, kSearchMessage, 0, 0);
        return 1;
    }
    return CallNextHookEx(keys_hook, code, wparam, lparam);
}

HICON list_icon(int image) {
    static const int ids[] = {ICON_OUT_RAW,      ICON_IN_RAW,      ICON_IN_TELEMETRY,
                              ICON_IN_CONFIG,    ICON_IN_RECEIPT,  ICON_IN_LOG,
                              ICON_IN_EVENT,     ICON_OUT_COMMAND, ICON_OUT_RECEIPT,
                              ICON_OUT_FIRMWARE, ICON_ERROR,       ICON_OTHER};
    // Any image outside 0 to 11 falls back to ICON_OTHER; image 10 gives ICON_ERROR. With
    // LR_SHARED the system owns the icon, so loading it on every render does not pile up handles.
    const int id = image >= 0 && image < 12 ? ids[image] : ICON_OTHER;
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_SHARED));
}

void render(ViewerState& state) {
    // An empty viewer leaves caption, panes and icon as they were.
    if (state.viewer.empty()) {
        return;
    }
    SetWindowTextW(state.dialog, wide_from_cp1251(state.viewer.caption()).c_str());
    const HICON icon = list_icon(state.viewer.icon_image());
    SendMessageW(state.dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(state.dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    CheckDlgButton(state.dialog, id_viewer_breaks,
                   state.viewer.line_breaks() ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(state.dialog, id_viewer_edit,
                    wide_from_cp1251(state.viewer.shown_text()).c_str());
    // Without a posted record at that index the hex pane keeps its previous text, empty at first.
    if (state.viewer.record_index() < state.posted.size()) {
        // The edit control breaks lines at CR LF only.
        std::wstring dump;
        // hex_dump's lines end in LF; each gets a CR before it, so "41\n" becomes "41\r\n".
        for (const wchar_t c :
             platform::wide_of_utf8(hex_dump(state.posted[state.viewer.record_index()]))) {
            if (c == L'\n') {
                dump += L'\r';
            }
            dump += c;
        }
        SetDlgItemTextW(state.dialog, id_viewer_hex, dump.c_str());
    }
}

// Only one pane shows at a time. The line-break checkbox alters only the text pane, so it is
// disabled while the hex pane is up.
void show_hex(ViewerState& state, bool shown) {
    CheckDlgButton(state.dialog, id_viewer_hex_box, shown ? BST_CHECKED : BST_UNCHECKED);
    ShowWindow(GetDlgItem(state.dialog, id_viewer_hex), shown ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(state.dialog, id_viewer_edit), shown ? SW_HIDE : SW_SHOW);
    EnableWindow(GetDlgItem(state.dialog, id_viewer_breaks), !shown);
}

// When ask_search_text returns true, the step the viewer gives for the entered text is applied
// instead and this step's selection and message are dropped. Otherwise it falls through to
// selecting and reporting.
void apply(ViewerState& state, const ViewerStep& step) {
    if (step.show_record) {
        render(state);
    }
    const HWND edit = GetDlgItem(state.dialog, id_viewer_edit);
    if (step.clear_selection) {
        SendMessageW(edit, EM_SETSEL, 0, 0);
    }
    std::string text;
    bool ignore_case = false;
    if (ask_search_text(state.dialog, state.memory, step.dialog, text, ignore_case)) {
        apply(state, state.viewer.entered(state.memory, text, ignore_case));
        return;
    }
    if (step.select) {
        // One Windows-1251 byte is one UTF-16 unit, CR LF two: offsets carry over.
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, step.begin, step.end);
        SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    }
    show_search_message(state.dialog, step.message);
}

// Sizes are 96-dpi pixels scaled by MulDiv; at 144 dpi px(16) is 24. Both panes get the same
// rectangle, and the bottom 50 px hold the checkboxes and OK, placed 40 px above the client
// bottom.
void lay_out(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    const UINT dpi = GetDpiForWindow(dialog);
    const auto px = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    const int width = client.right;
    const int height = client.bottom;
    for (const int pane : {id_viewer_edit, id_viewer_hex}) {
        MoveWindow(GetDlgItem(dialog, pane), px(16), px(5), width - px(32), height - px(5) - px(50),
                   TRUE);
    }
    MoveWindow(GetDlgItem(dialog, id_viewer_hex_box), px(420), height - px(40), px(160), px(30),
               TRUE);
    // Wider than the 310 px of old: the caption must fit at every font.
    MoveWindow(GetDlgItem(dialog, id_viewer_breaks), px(10), height - px(40), px(400), px(30),
               TRUE);
    MoveWindow(GetDlgItem(dialog, IDOK), width - px(100), height - px(40), px(90), px(30), TRUE);
}

// A small screen gets a viewer it can show whole.
void fit_on_screen(HWND dialog) {
    // Width and height are cut down to the work area first, so std::clamp's upper bound never
    // falls below its lower. A 900 px wide frame on an 800 px work area becomes 800 wide, placed
    // at the work area's left edge.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT frame;
    GetWindowRect(dialog, &frame);
    const int width = std::min(frame.right - frame.left, work.right - work.left);
    const int height = std::min(frame.bottom - frame.top, work.bottom - work.top);
    const int x = std::clamp(static_cast<int>(frame.left), static_cast<int>(work.left),
                             static_cast<int>(work.right) - width);
    const int y = std::clamp(static_cast<int>(frame.top), static_cast<int>(work.top),
                             static_cast<int>(work.bottom) - height);
    SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK viewer_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // DWLP_USER is zero until WM_INITDIALOG stores the state; only the cases that come after it
    // read state.
    auto* state = reinterpret_cast<ViewerState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<ViewerState*>(lparam);
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            state->dialog = dialog;
            hooked_viewer = dialog;
            for (const int pane : {id_viewer_edit, id_viewer_hex}) {
                SendDlgItemMessageW(dialog, pane, WM_SETFONT, reinterpret_cast<WPARAM>(state->font),
                                    TRUE);
                // Records can be long: no limit of the edit's default 32 K.
                SendDlgItemMessageW(dialog, pane, EM_SETLIMITTEXT, 0, 0);
            }
            ShowWindow(GetDlgItem(dialog, id_viewer_hex), SW_HIDE);
            // The hex checkbox is offered only when there are posted records.
            ShowWindow(GetDlgItem(dialog, id_viewer_hex_box),
                       state->posted.empty() ? SW_HIDE : SW_SHOW);
            // The frame is fitted before lay_out so the controls are placed for its final size.
            fit_on_screen(dialog);
            lay_out(dialog);
            render(*state);
            // The edit gets the focus with nothing selected (a dialog would
            // select the whole text); a search selects its match later.
            SetFocus(GetDlgItem(dialog, id_viewer_edit));
            SendDlgItemMessageW(dialog, id_viewer_edit, EM_SETSEL, 0, 0);
            PostMessageW(dialog, kOpenedMessage, 0, 0);
            // FALSE keeps the dialog manager from moving the focus set above.
            return FALSE;
        case kOpenedMessage:
            apply(*state, state->viewer.open());
            return TRUE;
        case kSearchMessage:
            // The search selects in the text, so the text comes back first.
            show_hex(*state, false);
            apply(*state, state->viewer.press());
            return TRUE;
        case WM_SIZE:
            lay_out(dialog);
            return TRUE;
        // Windows suggests a frame for the new dpi; moving there and resizing it lets WM_SIZE lay
        // the controls out again with the new px scale.
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(dialog, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        case WM_COMMAND:
            // The viewer decides what the new setting shows and returns the step that redraws it.
            if (LOWORD(wparam) == id_viewer_breaks && HIWORD(wparam) == BN_CLICKED) {
                apply(*state, state->viewer.set_line_breaks(
                                  IsDlgButtonChecked(dialog, id_viewer_breaks) == BST_CHECKED));
                return TRUE;
            }
            if (LOWORD(wparam) == id_viewer_hex_box && HIWORD(wparam) == BN_CLICKED) {
                show_hex(*state, IsDlgButtonChecked(dialog, id_viewer_hex_box) == BST_CHECKED);
                return TRUE;
            }
            // Escape and the close button arrive as IDCANCEL and end the dialog just as OK does.
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wparam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Blocks until the dialog closes; viewer and posted are moved into the state the dialog works on.
void run_viewer(HWND owner, RecordViewer viewer, SearchMemory& memory, HFONT font,
                std::vector<DebugRecord> posted) {
    DialogTemplate dialog(wide("Просмотр"), 560, 320, WS_THICKFRAME | WS_MAXIMIZEBOX);
    dialog.add(L"EDIT", L"", id_viewer_edit,
               WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                   ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
               0, 0, 10, 10);
    dialog.add(L"BUTTON", wide("Символы 0D 0A отображать как перенос строки"), id_viewer_breaks,
               WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 10, 10);
    dialog.add(L"EDIT", L"", id_viewer_hex,
               WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                   ES_AUTOVSCROLL | ES_AUTOHSCROLL,
               0, 0, 10, 10);
    dialog.add(L"BUTTON", wide("Байты (HEX)"), id_viewer_hex_box, WS_TABSTOP | BS_AUTOCHECKBOX, 0,
               0, 10, 10);
    dialog.add(L"BUTTON", wide("ОК"), IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10);
    ViewerState state{std::move(viewer), memory, font, std::move(posted)};
    // Saved so that a hook and viewer set before this call are given back afterwards.
    const HWND outer_viewer = hooked_viewer;
    const HHOOK outer_hook = keys_hook;
    // The dialog runs its own modal loop, so the main window's pre_translate never sees these
    // keys; a thread-local WH_MSGFILTER hook does.
    keys_hook = SetWindowsHookExW(WH_MSGFILTER, viewer_keys, nullptr, GetCurrentThreadId());
    dialog.run(owner, viewer_procedure, reinterpret_cast<LPARAM>(&state));
    // The hook is removed only after dialog.run has returned, when the dialog no longer exists.
    UnhookWindowsHookEx(keys_hook);
    keys_hook = outer_hook;
    hooked_viewer = outer_viewer;
}

}  // namespace korvan::win32
