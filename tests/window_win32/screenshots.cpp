// Screenshots of the Windows window for a developer to look at: every tab,
// the viewer, the dialogs and the tray menu, over sample records, saved as
// BMP files of the whole (virtual) desktop. Not a test: run by hand under
// Wine's virtual desktop, e.g. (one line)
//   xvfb-run -a -s "-screen 0 1280x800x24" wine explorer /desktop=shots,1280x800
//       window_win32_shots.exe Z:\tmp\shots
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/flags.h"
#include "ui/journal.h"
#include "ui/loaded_files.h"
#include "ui/window_win32/korvan_wnd.h"

namespace {

using korvan::win32::KorvanWnd;

// Folder the BMP files go to: the first command-line argument, or the current directory when none
// is given.
std::wstring folder;
// Actions run one per timer tick, in order. Each capture gets a tick of its own after the action
// before it, so the window can repaint or a dialog can open first.
std::vector<std::function<void()>> steps;
// Advanced before the step runs. When a step opens a modal dialog, ticks arriving inside that
// dialog's message loop go on with the following steps instead of running this one again.
std::size_t next_step = 0;
// Points at the window living in wmain's frame; it is set before the timer starts, so every step
// can use it.
KorvanWnd* window = nullptr;

// Copies the primary screen, sized by SM_CXSCREEN and SM_CYSCREEN, into a 32-bit DIB section, then
// writes its header and pixels as name.bmp in folder. File errors are not reported.
void save_screen(const wchar_t* name) {
    const HDC screen = GetDC(nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down. The same header goes into the file, so readers
    // draw the rows in screen order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The DIB is put back out of the memory DC before DeleteObject, because a bitmap still
    // selected into a DC is not deleted.
    SelectObject(memory, old);
    // At 32 bits per pixel each row is a multiple of 4 bytes, so there is no row padding. A
    // 1280x800 screen gives 4096000 bytes.
    const DWORD size = static_cast<DWORD>(width * height * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // Pixels follow the 14-byte file header and the 40-byte info header directly. A 32-bit BI_RGB
    // image has no colour table, so the offset is 54.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    const std::wstring path = folder + L"\\" + name + L".bmp";
    const HANDLE out =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
    WriteFile(out, bits, size, &written, nullptr);
    CloseHandle(out);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Closes the dialog or message box in front, as Escape would.
void dismiss() {
    // Does nothing when the main window is active. A spare dismiss after a dialog has already
    // closed therefore leaves the main window open.
    if (const HWND front = GetActiveWindow(); front != nullptr && front != window->hwnd()) {
        PostMessageW(front, WM_COMMAND, IDCANCEL, 0);
    }
}

// Posts a key-down only, with no key-up.
void press(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 0);
}

// The length comes from size(), so the records keep their bytes exactly as written in the
// literals.
void post(korvan::debug_msg& journal, std::int32_t kind, const std::string& bytes) {
    journal.add(kind, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Posts six rounds of five pk7 records. A command, a receipt and a telemetry record come first in
// each round, so the first round's telemetry is record 2, the one the viewer step opens. Then come
// four web records, two errors of each kind and one captured file.
void sample_records() {
    using namespace korvan;
    for (int round = 0; round < 6; ++round) {
        post(pk7_journal, kind_pk7_out_command, "~0007FSF\x7F");
        post(pk7_journal, kind_pk7_in_receipt, "~0005R00\x7F");
        post(pk7_journal, kind_pk7_in_telemetry,
             "~0061T t00=1;N2016\r\nt01=3\r\nt05=1;12.6;\xD1\xE5\xF2\xFC\r\nt12=0\r\n\x7F");
        post(pk7_journal, kind_pk7_out_receipt, "~0005R00\x7F");
        post(pk7_journal, kind_pk7_in_config,
             "~0030F zona5=1,1,5\r\nws=\xD1\xEA\xEB\xE0\xE4\r\n\x7F");
    }
    // Web records are stored as UTF-8 text.
    const auto web = [](std::int32_t kind, const char* text) {
        json_journal.add_text(kind, text, TextEncoding::utf8);
    };
    web(kind_json_in, "GET /tuning/device?id=-1&statusdevice HTTP/1.1");
    web(kind_json_out,
        "{\"result\":{\"status\":\"3\",\"devtype\":\"N2016\",\"power_ext\":\"Сеть\"}}");
    web(kind_json_in, "GET /tuning/device?id=-1&cmd=32 HTTP/1.1");
    web(kind_json_out, "{\"result\":\"ok\",\"description\":\"\"}");
    pk7_error(
        std::string("\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF "
                    "\xEA \xEF\xEE\xF0\xF2\xF3"));
    pk7_error("dev busy error");
    json_error("bind failed with error: 10048");
    json_error("cmd 1: no read file devs/X.ini");
    capture_loaded_file(
        "[config]\ntd=N2016\nzona1=1,1,1\nzona2=1,1,2\nws=\xD1\xEA\xEB\xE0\xE4 \xB9"
        "7\nec\n");
}

// BM_CLICK is sent synchronously and acts like a user click, so the window's own handler sees the
// box change.
void tick_box(korvan::FilterBox box) {
    SendMessageW(window->box(box), BM_CLICK, 0, 0);
}

// Timer callback for steps. Once the last step has run, later ticks do nothing.
VOID CALLBACK on_step(HWND, UINT, UINT_PTR, DWORD) {
    if (next_step < steps.size()) {
        const std::size_t step = next_step++;
        steps[step]();
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    folder = argc > 1 ? argv[1] : L".";
    KorvanWnd main_window;
    window = &main_window;
    // Queues two steps: select the tab, then capture it on the next tick, after it has painted.
    const auto tab_shot = [](int tab, const wchar_t* name) {
        steps.push_back([tab] { window->select_tab(tab); });
        steps.push_back([name] { save_screen(name); });
    };
    // Ticks the two json boxes with the json tab selected and the seven pk7 boxes with the pk7 tab
    // selected. File capture is turned on both in the flag and in the box: BM_SETCHECK only
    // redraws the box and sends no click.
    steps.push_back([] {
        window->show_console();
        using korvan::FilterBox;
        for (FilterBox box : {FilterBox::json_out, FilterBox::json_in}) {
            window->select_tab(KorvanWnd::tab_json);
            tick_box(box);
        }
        window->select_tab(KorvanWnd::tab_pk7);
        for (FilterBox box :
             {FilterBox::sent_master, FilterBox::sent_commands, FilterBox::sent_receipts,
              FilterBox::received_master, FilterBox::received_telemetry, FilterBox::received_config,
              FilterBox::received_receipts}) {
            tick_box(box);
        }
        korvan::file_capture = true;
        SendMessageW(window->control(KorvanWnd::id_files_box), BM_SETCHECK, BST_CHECKED, 0);
    });
    // Records are added only after the filters and file capture are on.
    steps.push_back([] {
        sample_records();
        window->select_tab(KorvanWnd::tab_json);
    });
    // An empty step gives the window one more tick to show the records before the first capture.
    steps.push_back([] {});
    tab_shot(KorvanWnd::tab_json, L"tab1-json");
    tab_shot(KorvanWnd::tab_pk7_errors, L"tab2-pk7-errors");
    tab_shot(KorvanWnd::tab_json_errors, L"tab3-json-errors");
    tab_shot(KorvanWnd::tab_files, L"tab4-files");
    tab_shot(KorvanWnd::tab_tree, L"tab5-tree");
    // The pk7 tab comes last, so it is still selected for the viewer steps that follow.
    tab_shot(KorvanWnd::tab_pk7, L"tab0-pk7");
    // The viewer on a telemetry record, then its search.
    steps.push_back([] {
        // Selects and focuses row 2, the first telemetry record, so the list shows the same row
        // the viewer opens.
        ListView_SetItemState(window->list(0), 2, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        window->open_viewer(0, 2);
    });
    steps.push_back([] { save_screen(L"viewer"); });
    steps.push_back([] {
        const HWND viewer = GetActiveWindow();
        // A posted BN_CLICKED does not change a checkbox's state, so the box is also checked by
        // hand to match what the viewer was told.
        PostMessageW(viewer, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(viewer, 1002)));
        CheckDlgButton(viewer, 1002, BST_CHECKED);
    });
    steps.push_back([] { save_screen(L"viewer-hex"); });
    // Key goes to whichever control holds focus in the viewer.
    steps.push_back([] { press(GetFocus(), VK_F3); });
    steps.push_back([] { save_screen(L"viewer-search-dialog"); });
    // The first dismiss closes the search dialog, the second the viewer under it.
    steps.push_back([] { dismiss(); });
    steps.push_back([] { dismiss(); });
    // A list search, whose results open in the viewer.
    steps.push_back([] { window->search(); });
    steps.push_back([] {
        const HWND dialog = GetActiveWindow();
        // Every sample receipt contains "R00", so the search has results to show.
        SetDlgItemTextW(dialog, 1015, L"R00");
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    steps.push_back([] { save_screen(L"viewer-search-results"); });
    steps.push_back([] { dismiss(); });
    steps.push_back([] { window->send_command(); });
    steps.push_back([] { save_screen(L"dialog-send-command"); });
    steps.push_back([] { dismiss(); });
    steps.push_back([] { window->open_settings(); });
    steps.push_back([] { save_screen(L"dialog-settings"); });
    // Clicks control 1019 of the settings dialog. The next capture is named for the font dialog it
    // opens, which two dismisses then close along with the settings dialog.
    steps.push_back([] {
        PostMessageW(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(1019, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(GetActiveWindow(), 1019)));
    });
    steps.push_back([] { save_screen(L"dialog-font"); });
    steps.push_back([] { dismiss(); });
    steps.push_back([] { dismiss(); });
    steps.push_back([] { window->open_about(); });
    steps.push_back([] { save_screen(L"dialog-about"); });
    steps.push_back([] {
        PostMessageW(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(1019, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(GetActiveWindow(), 1019)));
    });
    steps.push_back([] { save_screen(L"dialog-about-help"); });
    steps.push_back([] { dismiss(); });
    steps.push_back([] { dismiss(); });
    // Posted to the main window with no control handle in lParam.
    steps.push_back(
        [] { PostMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(1027, BN_CLICKED), 0); });
    steps.push_back([] { save_screen(L"dialog-save"); });
    steps.push_back([] { dismiss(); });
    steps.push_back([] { window->hide_console(); });
    steps.push_back([] {
        // Puts the cursor near the bottom-right of the 1280x800 desktop. The callback message
        // carries WM_RBUTTONUP in lParam, as the shell reports a right click on a tray icon.
        SetCursorPos(1200, 790);
        PostMessageW(window->hwnd(), KorvanWnd::tray_message, 0, WM_RBUTTONUP);
    });
    steps.push_back([] { save_screen(L"tray-menu"); });
    steps.push_back([] {
        // The window class of popup menus; Escape closes the open tray menu.
        if (const HWND popup = FindWindowW(L"#32768", nullptr)) {
            PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        }
    });
    steps.push_back([] { window->exit_program(); });
    // A thread timer with no window, firing every 700 ms. Its callback runs from whichever message
    // loop dispatches the tick, modal dialogs' loops included.
    SetTimer(nullptr, 0, 700, on_step);
    window->run();
    // Reached once window->run() returns.
    std::printf("screenshots written\n");
    return 0;
}
