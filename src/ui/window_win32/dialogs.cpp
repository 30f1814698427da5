/*
 * Win32 versions of the window's small dialogs, each built in memory with DialogTemplate and run
 * modally. Each public function fills a state struct on its own stack and passes its address as
 * the dialog parameter. The dialog procedure stores that address in DWLP_USER at WM_INITDIALOG and
 * reads it back on later messages. The results are read from the struct after run returns. The
 * search helpers match the Qt ones and convert between Windows-1251 and wide strings around
 * ask_line.
 */
#include "ui/window_win32/dialogs.h"

#include <commdlg.h>

#include "core/flags.h"
#include "ui/about_text.h"
#include "ui/window_win32/dialog_template.h"
#include "ui/window_win32/resource_ids.h"
#include "ui/window_win32/win_text.h"

namespace korvan::win32 {
namespace {

constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefault = WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;

// The buffer is made one longer than the reported length for the terminating zero, then trimmed to
// the count GetWindowTextW actually copied.
std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// initial points at the caller's string, which outlives the modal dialog; result stays default
// (not accepted) unless OK is pressed.
struct LineState {
    const std::wstring* initial;
    bool case_box;
    EnteredLine result;
};

INT_PTR CALLBACK line_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages that arrive before WM_INITDIALOG find the slot still empty and fall to the default
    // branch without using state.
    auto* state = reinterpret_cast<LineState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<LineState*>(lparam);
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            // The case box is in every template and is only hidden, so IsDlgButtonChecked still
            // reads it, as unchecked, when it is not shown.
            ShowWindow(GetDlgItem(dialog, id_case_box), state->case_box ? SW_SHOW : SW_HIDE);
            SetDlgItemTextW(dialog, id_line_edit, state->initial->c_str());
            // Selecting the whole initial text lets typing replace it.
            SendDlgItemMessageW(dialog, id_line_edit, EM_SETSEL, 0, -1);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                state->result.accepted = true;
                state->result.text = window_text(GetDlgItem(dialog, id_line_edit));
                state->result.ignore_case = IsDlgButtonChecked(dialog, id_case_box) == BST_CHECKED;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Cancel and closing the window leave result with accepted false and an empty text.
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// font points at the caller's LOGFONTW, which is overwritten only when a choice is confirmed;
// font_chosen tells run_settings whether that happened.
struct SettingsState {
    LOGFONTW* font;
    int short_wait;
    bool font_chosen = false;
};

INT_PTR CALLBACK settings_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<SettingsState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            state = reinterpret_cast<SettingsState*>(lparam);
            // Ticked whenever the current timeout differs from short_wait.
            CheckDlgButton(dialog, id_long_wait,
                           idle_timeout.load() != state->short_wait ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case id_long_wait:
                    // At once and for good, however the dialog is closed; the
                    // server reads it before its next wait for a connection.
                    idle_timeout = IsDlgButtonChecked(dialog, id_long_wait) == BST_CHECKED
                                       ? kLongIdleTimeout
                                       : state->short_wait;
                    return TRUE;
                case id_font_button: {
                    // The font dialog edits a copy of the current font, so cancelling leaves the
                    // caller's font untouched.
                    LOGFONTW chosen = *state->font;
                    CHOOSEFONTW chooser{};
                    chooser.lStructSize = sizeof chooser;
                    chooser.hwndOwner = dialog;
                    chooser.lpLogFont = &chosen;
                    chooser.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
                    if (ChooseFontW(&chooser)) {
                        *state->font = chosen;
                        state->font_chosen = true;
                    }
                    return TRUE;
                }
                case IDOK:
                case IDCANCEL:
                    EndDialog(dialog, LOWORD(wparam));
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK about_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            // lparam is the text prepared by run_about, whose line breaks are already CR LF.
            SetDlgItemTextW(dialog, id_about_text, reinterpret_cast<const wchar_t*>(lparam));
            // LR_SHARED returns the module's shared icon, which the system frees, so it is not
            // destroyed here.
            const HICON icon = static_cast<HICON>(
                LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_KORVAN), IMAGE_ICON, 0,
                           0, LR_DEFAULTSIZE | LR_SHARED));
            SendDlgItemMessageW(dialog, id_about_icon, STM_SETICON, reinterpret_cast<WPARAM>(icon),
                                0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == id_help_button) {
                MessageBoxW(dialog, wide(about_help_text()).c_str(), wide("Справка").c_str(),
                            MB_OK | MB_ICONINFORMATION);
                return TRUE;
            }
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

EnteredLine ask_line(HWND owner, const std::wstring& caption, const std::wstring& initial,
                     bool case_box) {
    // Laid out in dialog units: the edit across the top, the case box below it, and OK and Cancel
    // at the bottom right.
    DialogTemplate dialog(caption, 300, 64);
    dialog.add(L"EDIT", L"", id_line_edit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 7, 286, 14);
    dialog.add(L"BUTTON", wide("Не учитывать регистр символов"), id_case_box, kCheck, 7, 26, 180,
               12);
    dialog.add(L"BUTTON", wide("ОК"), IDOK, kDefault, 189, 43, 50, 14);
    dialog.add(L"BUTTON", wide("Отмена"), IDCANCEL, kButton, 243, 43, 50, 14);
    // state lives in this stack frame for the whole modal run, so its address can be passed
    // through LPARAM.
    LineState state{&initial, case_box, {}};
    dialog.run(owner, line_procedure, reinterpret_cast<LPARAM>(&state));
    return state.result;
}

void show_message(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), L"", MB_OK);
}

bool ask_search_text(HWND owner, const SearchMemory& memory, const DialogRequest& request,
                     std::string& text, bool& ignore_case) {
    if (!request.open) {
        return false;
    }
    const EnteredLine line = ask_line(owner, wide_from_cp1251(search_dialog_caption()),
                                      wide_from_cp1251(memory.last_search), request.case_box);
    if (!line.accepted) {
        return false;
    }
    text = cp1251_from_wide(line.text);
    ignore_case = line.ignore_case;
    return true;
}

void show_search_message(HWND owner, SearchMessage message) {
    if (message != SearchMessage::none) {
        show_message(owner, wide_from_cp1251(search_message_text(message)));
    }
}

// Returns whether a font was chosen; font is updated in place, and the long-wait box has already
// changed idle_timeout whatever is returned.
bool run_settings(HWND owner, LOGFONTW& font, int short_wait) {
    DialogTemplate dialog(wide("Настройки"), 300, 70);
    dialog.add(L"BUTTON", wide("Не завершать соединение, при потере связи с Web-приложением"),
               id_long_wait, kCheck, 7, 7, 286, 12);
    dialog.add(L"BUTTON", wide("Настроить шрифт окна отладки"), id_font_button, kButton, 7, 26, 130,
               14);
    dialog.add(L"BUTTON", wide("ОК"), IDOK, kDefault, 243, 49, 50, 14);
    SettingsState state{&font, short_wait};
    dialog.run(owner, settings_procedure, reinterpret_cast<LPARAM>(&state));
    return state.font_chosen;
}

void run_about(HWND owner, const std::string& text) {
    DialogTemplate dialog(wide("О программе"), 240, 100);
    dialog.add(L"STATIC", L"", id_about_icon, SS_ICON, 7, 7, 32, 32);
    dialog.add(L"STATIC", L"", id_about_text, SS_LEFT | SS_NOPREFIX, 46, 7, 187, 64);
    dialog.add(L"BUTTON", wide("Справка"), id_help_button, kButton, 129, 79, 50, 14);
    dialog.add(L"BUTTON", wide("ОК"), IDOK, kDefault, 183, 79, 50, 14);
    std::wstring shown;
    // A static control breaks lines at CR LF.
    for (const wchar_t c : wide(text)) {
        // Example: "a\nb" becomes "a\r\nb".
        if (c == L'\n') {
            shown += L'\r';
        }
        shown += c;
    }
    // shown outlives the modal run, so the pointer passed as the parameter is still valid when
    // WM_INITDIALOG reads it.
    dialog.run(owner, about_procedure, reinterpret_cast<LPARAM>(shown.c_str()));
}

}  // namespace korvan::win32
