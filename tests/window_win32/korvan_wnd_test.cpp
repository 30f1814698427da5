// The Windows debug window driven through its messages, as the tray, the
// keys and the buttons send them: hidden start, show and hide, the timer's
// stop, the filter boxes, newest-first lists, a typed command, and the exit.
// Runs under Wine on a virtual X display (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/flags.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"
#include "platform/wide_text_win32.h"
#include "ui/journal.h"
#include "ui/window_win32/korvan_wnd.h"
#include "ui/window_win32/win_text.h"

namespace korvan::win32 {
namespace {

using namespace std::chrono_literals;

// Handles what is queued for the window thread; a quit message left by an
// ended window is dropped, so the next test starts clean.
void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) {
            // TranslateMessage turns key presses into character messages, as a normal message loop
            // would, before each dispatch.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Pumps until `done` holds or a generous time has passed (Wine on a loaded machine).
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Returns false at the deadline without pumping again, so callers can assert instead
            // of hanging.
            return false;
        }
        pump();
        // With no handles, this waits at most 20 ms or until new input arrives for the thread, so
        // the loop neither spins nor sleeps past a posted message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Sends what a clicked button or menu item gives its parent: the id in the low word and BN_CLICKED
// in the high word, with no control handle.
void command(const KorvanWnd& window, WORD id) {
    SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Delivers the window's own timer message at once, so a test steps the timer without waiting for
// its period.
void tick(const KorvanWnd& window) {
    SendMessageW(window.hwnd(), WM_TIMER, KorvanWnd::timer_id, 0);
}

// Reads the first column of `row` into a 512-character buffer; longer text is cut short.
std::wstring row_text(HWND list, int row) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(std::size(buffer));
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

int row_count(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

class WindowTest : public ::testing::Test {
  protected:
    // Every test starts with all four journals off, the ten pk7 kind slots off and the two web
    // kind slots off.
    void SetUp() override {
        stop_flag = false;
        console_shown = false;
        for (debug_msg* journal :
             {static_cast<debug_msg*>(&pk7_journal), static_cast<debug_msg*>(&json_journal),
              &pk7_error_journal, &json_error_journal}) {
            journal->set_enabled(false);
        }
        for (int index = 0; index < 10; ++index) {
            pk7_journal.set_kind_enabled(false, index);
        }
        json_journal.set_kind_enabled(false, 0);
        json_journal.set_kind_enabled(false, 1);
        // Emptied so a command queued by an earlier test cannot be taken for one this test typed.
        command_queue.clear();
    }
    // Clearing stop_flag keeps the next test's window from ending on its first tick; the pump
    // handles any messages still queued.
    void TearDown() override {
        stop_flag = false;
        pump();
        // A test that opened a fake port leaves none behind, even when it failed.
        if (!port_closed()) {
            close_port();
        }
        // Installs an empty opener in place of any fake opener a test set.
        platform::use_port_opener({});
    }
};

TEST_F(WindowTest, StartsHiddenWithTheErrorJournalsCollecting) {
    KorvanWnd window;
    pump();
    EXPECT_FALSE(IsWindowVisible(window.hwnd()));
    EXPECT_FALSE(window.console_visible());
    EXPECT_FALSE(console_shown);
    EXPECT_TRUE(pk7_error_journal.is_enabled());
    EXPECT_TRUE(json_error_journal.is_enabled());
    EXPECT_FALSE(pk7_journal.is_enabled());
    EXPECT_EQ(window.current_tab(), KorvanWnd::tab_pk7);
    EXPECT_TRUE(window.tray_shown());
    wchar_t title[128] = {};
    GetWindowTextW(window.hwnd(), title, 128);
    EXPECT_EQ(std::wstring(title), wide("Ядро конфигуратора: Отладка"));
}

// The tray icon's right button opens the menu; its items, read from another
// thread while the menu is open, then the menu is dismissed.
TEST_F(WindowTest, TrayMenuHoldsTheCommandsInOrder) {
    KorvanWnd window;
    std::vector<std::wstring> items;
    // The reader polls for the visible popup menu, window class "#32768", on its own thread,
    // because the send below does not return while the menu is open; it then lists the items and
    // posts Escape.
    std::thread reader([&items] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        HWND popup = nullptr;
        while (popup == nullptr && std::chrono::steady_clock::now() < deadline) {
            popup = FindWindowW(L"#32768", nullptr);
            if (popup != nullptr && !IsWindowVisible(popup)) {
                popup = nullptr;
            }
            std::this_thread::sleep_for(20ms);
        }
        // If no menu shows within 30 seconds the list stays empty and the comparison below fails.
        if (popup == nullptr) {
            return;
        }
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        for (int index = 0; index < GetMenuItemCount(menu); ++index) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(index), text, 64, MF_BYPOSITION);
            // A separator has no text and is recorded as "-", so the expected list shows where the
            // separators sit.
            items.push_back(text[0] != L'\0' ? text : L"-");
        }
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    SendMessageW(window.hwnd(), KorvanWnd::tray_message, 0, WM_RBUTTONUP);
    reader.join();
    EXPECT_EQ(items, (std::vector<std::wstring>{wide("Отладка"), wide("Настройки"), L"-",
                                                wide("О программе"), L"-", wide("Выход")}));
    // Escape picks no item, so the window keeps running.
    EXPECT_FALSE(window.ended());
}

// "Выход" stays reachable while a dialog of the window is open: the tray menu
// opens over the settings dialog and its last item ends the window.
TEST_F(WindowTest, TrayMenuExitsWhileADialogIsOpen) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    bool menu_opened = false;
    // The helper thread acts as the user: it waits for the settings dialog, class "#32770", then
    // posts the tray message, which the dialog's modal loop on the window thread dispatches to the
    // window.
    std::thread user([&window, &menu_opened] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (FindWindowW(L"#32770", wide("Настройки").c_str()) == nullptr &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        PostMessageW(window.hwnd(), KorvanWnd::tray_message, 0, WM_RBUTTONUP);
        HWND popup = nullptr;
        while (popup == nullptr && std::chrono::steady_clock::now() < deadline) {
            popup = FindWindowW(L"#32768", nullptr);
            if (popup != nullptr && !IsWindowVisible(popup)) {
                popup = nullptr;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (popup == nullptr) {
            return;
        }
        menu_opened = true;
        PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);  // from no item to the last: "Выход"
        PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    });
    // This send stays in the settings dialog's modal loop until the exit item ends it; that loop
    // also handles the posted tray message.
    command(window, KorvanWnd::cmd_settings);
    user.join();
    EXPECT_TRUE(menu_opened);
    EXPECT_TRUE(window.ended());
    // The exit item sets stop_flag just as cmd_exit does.
    EXPECT_TRUE(stop_flag);
}

TEST_F(WindowTest, ShowEmptiesTheExchangeJournalsEachTime) {
    KorvanWnd window;
    // Done twice, since the journals must be emptied on every show, not only the first.
    for (int time = 0; time < 2; ++time) {
        pk7_journal.set_enabled(true);
        json_journal.set_enabled(true);
        pk7_journal.add_text(kind_pk7_out_command, "before", TextEncoding::cp1251);
        json_journal.add_text(kind_json_in, "before", TextEncoding::utf8);
        command(window, KorvanWnd::cmd_show);
        EXPECT_TRUE(IsWindowVisible(window.hwnd()));
        EXPECT_TRUE(console_shown);
        // Seeded with one record: take_all must leave the vector empty, so the seed shows it
        // replaces the contents rather than appending to them.
        std::vector<DebugRecord> left{{1, "untouched"}};
        pk7_journal.take_all(left);
        EXPECT_TRUE(left.empty()) << "pass " << time;
        json_journal.take_all(left);
        EXPECT_TRUE(left.empty()) << "pass " << time;
    }
}

TEST_F(WindowTest, CloseAndEscapeHideAndTheProgramGoesOn) {
    // The same steps run twice on a new window each time, once closing through WM_CLOSE and once
    // through a WM_COMMAND carrying IDCANCEL.
    for (const UINT how : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_COMMAND)}) {
        KorvanWnd window;
        command(window, KorvanWnd::cmd_show);
        // The slot kind_pk7_out_command - 1 turns that kind on, so the added text reaches the
        // list.
        pk7_journal.set_kind_enabled(true, kind_pk7_out_command - 1);
        pk7_journal.add_text(kind_pk7_out_command, "shown", TextEncoding::cp1251);
        pk7_error_journal.add_text(kind_pk7_error, "error line", TextEncoding::cp1251);
        // The first tick fills the pk7 list; the second, after the switch to the error tab, fills
        // the error list.
        tick(window);
        window.select_tab(KorvanWnd::tab_pk7_errors);
        tick(window);
        EXPECT_EQ(row_count(window.list(KorvanWnd::tab_pk7)), 1);
        EXPECT_EQ(row_count(window.list(KorvanWnd::tab_pk7_errors)), 1);
        // WM_CLOSE is the title bar's button; IDCANCEL is what Escape sends.
        SendMessageW(window.hwnd(), how, how == WM_COMMAND ? IDCANCEL : 0, 0);
        pump();
        EXPECT_FALSE(IsWindowVisible(window.hwnd()));
        EXPECT_FALSE(window.ended());
        EXPECT_FALSE(console_shown);
        EXPECT_FALSE(pk7_journal.is_enabled());
        EXPECT_FALSE(stop_flag);
        // Hiding empties the exchange list but keeps the error list's row.
        EXPECT_EQ(row_count(window.list(KorvanWnd::tab_pk7)), 0);
        EXPECT_EQ(row_count(window.list(KorvanWnd::tab_pk7_errors)), 1);
        // A tick after hiding still leaves the window running, since stop_flag stays false.
        tick(window);
        EXPECT_FALSE(window.ended());
    }
}

TEST_F(WindowTest, StopFlagEndsTheHiddenWindowOnTheNextTick) {
    KorvanWnd window;
    tick(window);
    EXPECT_FALSE(window.ended());
    stop_flag = true;
    tick(window);
    // On the tick after the flag is set, the window ends and removes its tray icon.
    EXPECT_TRUE(window.ended());
    EXPECT_FALSE(window.tray_shown());
    // The quit message ends the program's loop.
    MSG message;
    bool quit = false;
    // All queued messages are drained, not just the first, since the quit may sit behind others.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || message.message == WM_QUIT;
    }
    EXPECT_TRUE(quit);
}

TEST_F(WindowTest, TheTimerItselfWatchesStopFlag) {
    KorvanWnd window;
    stop_flag = true;
    // No tick is sent here: the window's own timer must notice the flag while the queue is pumped,
    // within pump_until's 30 seconds.
    EXPECT_TRUE(pump_until([&window] { return window.ended(); }));
}

TEST_F(WindowTest, ExitSetsStopFlagAndEndsTheWindow) {
    KorvanWnd window;
    // The exit command ends the window right away, without waiting for a tick.
    command(window, KorvanWnd::cmd_exit);
    EXPECT_TRUE(stop_flag);
    EXPECT_TRUE(window.ended());
}

// Each row: boxes clicked in order, then the kinds recorded (1 to 12) and the
// boxes left ticked. The same table as the Qt window's.
struct FilterCase {
    // Row name, shown through SCOPED_TRACE when a check of that row fails.
    const char* name;
    std::vector<FilterBox> clicks;
    // Kinds expected on after the clicks; 1 to 10 are looked up in the pk7 journal and 11 and 12
    // in the web journal.
    std::vector<int> kinds_on;
    std::vector<FilterBox> ticked;
};

using B = FilterBox;
// In the row "raw off ticks every decoded kind", two raw clicks leave raw unticked with commands,
// receipts and firmware ticked, and kinds 2, 3 and 4 recording.
const FilterCase kFilterCases[] = {
    {"start: nothing recorded", {}, {}, {}},
    {"master then raw: raw written bytes only",
     {B::sent_master, B::sent_raw},
     {1},
     {B::sent_master, B::sent_raw}},
    {"commands beside raw",
     {B::sent_master, B::sent_raw, B::sent_commands},
     {1, 2},
     {B::sent_master, B::sent_raw, B::sent_commands}},
    {"raw again unticks the decoded kinds",
     {B::sent_master, B::sent_commands, B::sent_raw},
     {1},
     {B::sent_master, B::sent_raw}},
    {"raw off ticks every decoded kind",
     {B::sent_raw, B::sent_raw},
     {2, 3, 4},
     {B::sent_commands, B::sent_receipts, B::sent_firmware}},
    {"master off keeps the ticks, stops the kinds",
     {B::sent_master, B::sent_commands, B::sent_firmware, B::sent_master},
     {},
     {B::sent_commands, B::sent_firmware}},
    {"master on again restores exactly the ticked kinds",
     {B::sent_master, B::sent_commands, B::sent_firmware, B::sent_master, B::sent_master},
     {2, 4},
     {B::sent_master, B::sent_commands, B::sent_firmware}},
    {"a detail box without its master still records",
     {B::received_telemetry},
     {6},
     {B::received_telemetry}},
    {"received raw excludes telemetry to events",
     {B::received_master, B::received_telemetry, B::received_events, B::received_raw},
     {5},
     {B::received_master, B::received_raw}},
    {"web boxes stand alone", {B::json_out, B::json_in, B::json_out}, {12}, {B::json_in}},
};

TEST_F(WindowTest, FilterBoxRules) {
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again for each row because the fixture ran it only once for the whole
        // test; without it, kinds turned on by one row would carry into the next.
        SetUp();
        KorvanWnd window;
        command(window, KorvanWnd::cmd_show);
        for (const FilterBox box : c.clicks) {
            // The two web boxes live on the web tab and the rest on the pk7 tab; a box must be
            // visible before it is clicked.
            const bool web = box == B::json_out || box == B::json_in;
            window.select_tab(web ? KorvanWnd::tab_json : KorvanWnd::tab_pk7);
            ASSERT_TRUE(IsWindowVisible(window.box(box)));
            // A click, as the mouse gives it: the button tells its parent.
            SendMessageW(window.box(box), BM_CLICK, 0, 0);
        }
        for (int kind = 1; kind <= 12; ++kind) {
            const bool on =
                kind <= 10 ? pk7_journal.kind_enabled(kind) : json_journal.kind_enabled(kind);
            const bool expected =
                std::find(c.kinds_on.begin(), c.kinds_on.end(), kind) != c.kinds_on.end();
            EXPECT_EQ(on, expected) << "kind " << kind;
        }
        // Every box is checked, so a ticked box the row does not list fails as well.
        for (int index = 0; index < kFilterBoxCount; ++index) {
            const auto box = static_cast<FilterBox>(index);
            const bool ticked = SendMessageW(window.box(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
            const bool expected =
                std::find(c.ticked.begin(), c.ticked.end(), box) != c.ticked.end();
            EXPECT_EQ(ticked, expected) << "box " << index;
        }
    }
}

TEST_F(WindowTest, TabsShowTheirOwnControls) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    struct Shown {
        int tab;
        std::vector<WORD> visible, hidden;
    };
    // Control ids per tab that must be visible or hidden after select_tab; 1027, for one, shows on
    // the first four tabs and hides on the files and tree tabs.
    const Shown cases[] = {
        {KorvanWnd::tab_pk7, {1001, 1005, 1015, 1006, 1012, 1019, 1020, 1027}, {1013, 1022, 1024}},
        {KorvanWnd::tab_json, {1002, 1013, 1014, 1020, 1027}, {1005, 1019, 1022}},
        {KorvanWnd::tab_pk7_errors, {1003, 1027}, {1019, 1020, 1013}},
        {KorvanWnd::tab_json_errors, {1004, 1027}, {1019, 1020}},
        {KorvanWnd::tab_files, {1021, 1022}, {1020, 1027, 1005}},
        {KorvanWnd::tab_tree, {1023, 1024}, {1020, 1027, 1022}},
    };
    for (const Shown& c : cases) {
        window.select_tab(c.tab);
        for (const WORD id : c.visible) {
            EXPECT_TRUE(IsWindowVisible(window.control(id))) << "tab " << c.tab << " id " << id;
        }
        for (const WORD id : c.hidden) {
            EXPECT_FALSE(IsWindowVisible(window.control(id))) << "tab " << c.tab << " id " << id;
        }
    }
}

TEST_F(WindowTest, ListsShowTheNewestFirstAndOnlyTheCurrentTabDrains) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    pk7_journal.set_kind_enabled(true, kind_pk7_out_command - 1);
    // With the web tab current, the tick below must leave the pk7 journal undrained; its records
    // show only after switching back.
    window.select_tab(KorvanWnd::tab_json);
    for (const char* text : {"first", "second", "third"}) {
        pk7_journal.add_text(kind_pk7_out_command, text, TextEncoding::cp1251);
    }
    tick(window);
    EXPECT_EQ(row_count(window.list(KorvanWnd::tab_pk7)), 0);
    window.select_tab(KorvanWnd::tab_pk7);
    tick(window);
    const HWND list = window.list(KorvanWnd::tab_pk7);
    ASSERT_EQ(row_count(list), 3);
    // Row 0 is the newest record and row 2 the oldest.
    EXPECT_NE(row_text(list, 0).find(L"third"), std::wstring::npos);
    EXPECT_NE(row_text(list, 2).find(L"first"), std::wstring::npos);
    pk7_journal.add_text(kind_pk7_out_command, "fourth\r\nline", TextEncoding::cp1251);
    tick(window);
    ASSERT_EQ(row_count(list), 4);
    // One line per record: the line end shows as the journal writes bytes.
    EXPECT_NE(row_text(list, 0).find(L"fourth<0d><0a>line"), std::wstring::npos);
    // The clear command empties the current list.
    command(window, KorvanWnd::id_clear);
    EXPECT_EQ(row_count(list), 0);
}

// Answers the next line dialog with `caption` from another thread, as a user
// typing `text` and pressing Enter would; what it offered comes back.
class LineDialogAnswer {
  public:
    // The thread starts inside the constructor; thread_ is declared last, so the fields it writes
    // are already built when it runs.
    LineDialogAnswer(const std::wstring& caption, const std::wstring& text)
        : thread_([this, caption, text] {
              const auto deadline = std::chrono::steady_clock::now() + 30s;
              HWND dialog = nullptr;
              // Visible only once its set-up is done, which would overwrite
              // an answer typed earlier.
              while (dialog == nullptr && std::chrono::steady_clock::now() < deadline) {
                  // Matched by dialog class "#32770" and caption, polled every 20 ms for up to 30
                  // seconds; on timeout answered stays false.
                  dialog = FindWindowW(L"#32770", caption.c_str());
                  if (dialog != nullptr && !IsWindowVisible(dialog)) {
                      dialog = nullptr;
                  }
                  std::this_thread::sleep_for(20ms);
              }
              if (dialog == nullptr) {
                  return;
              }
              wchar_t shown[256] = {};
              // Control 1015 holds the text the dialog offers; it is read before the answer
              // overwrites it.
              GetDlgItemTextW(dialog, 1015, shown, 256);
              offered_ = shown;
              case_box_visible_ = IsWindowVisible(GetDlgItem(dialog, 1005)) != FALSE;
              SetDlgItemTextW(dialog, 1015, text.c_str());
              // Posted, not sent, so this thread does not wait for the window thread to handle OK.
              PostMessageW(dialog, WM_COMMAND, IDOK, 0);
              // Set only after the answer is posted; the test reads it after join, which orders
              // this write before that read.
              answered_ = true;
          }) {}
    // Joins on destruction, so an answer not waited for cannot outlive the fields its thread
    // writes.
    ~LineDialogAnswer() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void wait() { thread_.join(); }
    bool answered() const { return answered_; }
    const std::wstring& offered() const { return offered_; }
    bool case_box_visible() const { return case_box_visible_; }

  private:
    std::wstring offered_;
    bool answered_ = false;
    // True until the thread sees the dialog, so a test expecting the box hidden fails when no
    // dialog was found.
    bool case_box_visible_ = true;
    std::thread thread_;
};

TEST_F(WindowTest, TypedCommandLeavesFramedAndIsOfferedAgain) {
    auto line = std::make_shared<platform::FakeLine>();
    // The port is opened through a fake opener bound to `line`, so no device is needed.
    platform::use_port_opener(platform::fake_port_opener(line));
    ASSERT_TRUE(open_port("COM9"));
    // Emptied after the port is opened, so the frame read below can only be the typed command's.
    command_queue.clear();
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    {
        LineDialogAnswer answer(wide("Введите команду"), L"EC");
        // The answer thread was started before this send, which opens the command dialog modally
        // and returns once it is answered.
        command(window, KorvanWnd::id_send);
        answer.wait();
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(answer.offered(), L"");
        EXPECT_FALSE(answer.case_box_visible());
    }
    Bytes frame;
    ASSERT_TRUE(command_queue.front(frame));
    EXPECT_EQ(std::string(frame.begin(), frame.end()), std::string("~0007FEC\x7F"));
    command_queue.clear();
    // The second answer is empty text; the first command's text must be offered again.
    LineDialogAnswer again(wide("Введите команду"), L"");
    command(window, KorvanWnd::id_send);
    again.wait();
    EXPECT_EQ(again.offered(), L"EC");
    EXPECT_TRUE(command_queue.empty());  // an empty text is not sent
}

// With no port the command would wait for whatever device is opened next: it
// is not queued, and a message box says so.
TEST_F(WindowTest, TypedCommandWithoutAPortIsRefusedWithAMessage) {
    // TearDown closes any port an earlier test opened, so none is open here.
    ASSERT_TRUE(port_closed());
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    std::wstring message;
    // The helper answers the command dialog, then waits for a visible message box, "#32770" with
    // an empty caption, copies its text and presses OK.
    std::thread answer([&message] {
        LineDialogAnswer typed(wide("Введите команду"), L"EC");
        typed.wait();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        HWND box = nullptr;
        while (box == nullptr && std::chrono::steady_clock::now() < deadline) {
            box = FindWindowW(L"#32770", L"");
            if (box != nullptr && !IsWindowVisible(box)) {
                box = nullptr;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (box != nullptr) {
            wchar_t text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            message = text;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    command(window, KorvanWnd::id_send);
    answer.join();
    // rfind with position 0 only matches at the start, so the message must begin with this
    // sentence and may go on after it.
    EXPECT_EQ(message.rfind(wide("Команда не отправлена: порт прибора не открыт."), 0), 0u)
        << platform::utf8_of_wide(message);
    EXPECT_TRUE(command_queue.empty());
}

// The filter shows only matching records and the line under the list counts
// them; a pause holds new records until it ends.
TEST_F(WindowTest, FilterAndPauseWorkOnTheShownList) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    pk7_journal.set_kind_enabled(true, kind_pk7_out_command - 1);
    for (const char* text : {"FSF", "FEC", "FSF"}) {
        pk7_journal.add_text(kind_pk7_out_command, text, TextEncoding::cp1251);
    }
    tick(window);
    const HWND list = window.list(KorvanWnd::tab_pk7);
    ASSERT_EQ(row_count(list), 3);
    // Setting the filter's text filters at once, with no tick; "fec" matches "FEC", so the match
    // ignores case.
    SetWindowTextW(window.control(KorvanWnd::id_first_filter), L"fec");
    ASSERT_EQ(row_count(list), 1);
    EXPECT_NE(row_text(list, 0).find(L"FEC"), std::wstring::npos);
    wchar_t status[256] = {};
    GetWindowTextW(window.control(KorvanWnd::id_first_status), status, 256);
    EXPECT_NE(std::wstring(status).find(wide("Показано 1 из 3")), std::wstring::npos)
        << platform::utf8_of_wide(status);
    SetWindowTextW(window.control(KorvanWnd::id_first_filter), L"");
    ASSERT_EQ(row_count(list), 3);

    // The pause button is clicked the way the mouse does it; its caption switches while paused.
    SendMessageW(window.control(KorvanWnd::id_first_pause), BM_CLICK, 0, 0);
    wchar_t caption[32] = {};
    GetWindowTextW(window.control(KorvanWnd::id_first_pause), caption, 32);
    EXPECT_EQ(std::wstring(caption), wide("Продолжить"));
    pk7_journal.add_text(kind_pk7_out_command, "FRE", TextEncoding::cp1251);
    // A tick while paused leaves the list at three rows, the new record held back.
    tick(window);
    EXPECT_EQ(row_count(list), 3);
    SendMessageW(window.control(KorvanWnd::id_first_pause), BM_CLICK, 0, 0);
    // Ending the pause adds the held record at once, without another tick, newest first.
    ASSERT_EQ(row_count(list), 4);
    EXPECT_NE(row_text(list, 0).find(L"FRE"), std::wstring::npos);
}

// F7 on the list (as the keyboard sends it) asks for a text; the matches open
// in the viewer with the first occurrence selected.
TEST_F(WindowTest, KeyF7SearchesTheListAndTheViewerSelectsTheMatch) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    pk7_journal.set_kind_enabled(true, kind_pk7_out_command - 1);
    for (const char* text : {"FSF", "FEC"}) {
        pk7_journal.add_text(kind_pk7_out_command, text, TextEncoding::cp1251);
    }
    tick(window);
    // Written by the user thread and read here only after join.
    DWORD selection_start = 0;
    DWORD selection_end = 0;
    std::wstring caption;
    std::thread user([&] {
        LineDialogAnswer answer(wide("Введите строку поиска"), L"FEC");
        answer.wait();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        HWND viewer = nullptr;
        while (viewer == nullptr && std::chrono::steady_clock::now() < deadline) {
            // EnumWindows stops when the callback returns FALSE, after storing in `viewer` the
            // window whose title holds the kind's caption.
            EnumWindows(
                [](HWND found, LPARAM out) {
                    wchar_t title[128] = {};
                    GetWindowTextW(found, title, 128);
                    if (std::wstring(title).find(wide("Команды")) != std::wstring::npos) {
                        *reinterpret_cast<HWND*>(out) = found;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&viewer));
            std::this_thread::sleep_for(20ms);
        }
        if (viewer == nullptr) {
            return;
        }
        // The first match is selected once the viewer shows.
        while (selection_end == 0 && std::chrono::steady_clock::now() < deadline) {
            // Control 1000 of the viewer is polled with EM_GETSEL until the selection end is
            // non-zero.
            SendDlgItemMessageW(viewer, 1000, EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
                                reinterpret_cast<LPARAM>(&selection_end));
            std::this_thread::sleep_for(20ms);
        }
        wchar_t title[128] = {};
        GetWindowTextW(viewer, title, 128);
        caption = title;
        // Posting OK closes the viewer, ending the modal run the pump below is inside.
        PostMessageW(viewer, WM_COMMAND, IDOK, 0);
    });
    // A hand-built message: the list's window, WM_KEYDOWN, VK_F7 as wParam, and zero lParam, time
    // and point.
    MSG key{window.list(KorvanWnd::tab_pk7), WM_KEYDOWN, VK_F7, 0, 0, {}};
    // pre_translate is given the key before any dispatch, as the window's message loop does.
    window.pre_translate(key);
    pump();  // the posted search runs, with its dialog and the viewer
    user.join();
    EXPECT_NE(caption.find(wide("Передано из ядра в прибор: Команды")), std::wstring::npos)
        << platform::utf8_of_wide(caption);
    // "hh:mm:ss.mmm  FEC": the match follows the stamp and its two spaces.
    EXPECT_EQ(selection_start, 14u);
    // 12 characters of stamp plus 2 spaces put FEC at 14, and its three letters end the selection
    // at 17.
    EXPECT_EQ(selection_end, 17u);
}

// Reads an item's label into a 256-character buffer; only the text field is asked for.
std::wstring tree_label(HWND tree, HTREEITEM item) {
    wchar_t text[256] = {};
    TVITEMW node{};
    node.mask = TVIF_TEXT;
    node.hItem = item;
    node.pszText = text;
    node.cchTextMax = 256;
    TreeView_GetItem(tree, &node);
    return text;
}

// The data tree: seven top-level items, a subtree made when it is opened, and
// F3 selecting a match among the first two levels.
TEST_F(WindowTest, TreeOpensOnDemandAndItsSearchSelectsTheMatch) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    window.select_tab(KorvanWnd::tab_tree);
    const HWND tree = window.tree();
    std::vector<std::wstring> top;
    for (HTREEITEM item = TreeView_GetRoot(tree); item != nullptr;
         item = TreeView_GetNextSibling(tree, item)) {
        top.push_back(tree_label(tree, item));
    }
    ASSERT_EQ(top.size(), 7u);
    EXPECT_EQ(top[3], L"+tmt");
    EXPECT_EQ(top[4], L"+sd");
    EXPECT_EQ(top[5], L"  events");
    // Walking three siblings on from the root reaches the fourth item, the one labelled "+tmt".
    HTREEITEM tmt = TreeView_GetRoot(tree);
    for (int i = 0; i < 3; ++i) {
        tmt = TreeView_GetNextSibling(tree, tmt);
    }
    EXPECT_EQ(TreeView_GetChild(tree, tmt), nullptr);  // nothing made before it is opened
    // What the tree view tells its parent when the user opens the item.
    NMTREEVIEWW opening{};
    // The header names the tree, its control id and the expanding code; TVE_EXPAND marks an
    // opening, not a closing.
    opening.hdr = {tree, KorvanWnd::id_tree, static_cast<UINT>(TVN_ITEMEXPANDINGW)};
    opening.action = TVE_EXPAND;
    opening.itemNew.mask = TVIF_PARAM;
    opening.itemNew.hItem = tmt;
    // Fills itemNew.lParam from the item, so the notification carries the same data a real one
    // would.
    TreeView_GetItem(tree, &opening.itemNew);
    SendMessageW(window.hwnd(), WM_NOTIFY, KorvanWnd::id_tree, reinterpret_cast<LPARAM>(&opening));
    const HTREEITEM first = TreeView_GetChild(tree, tmt);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tree_label(tree, first), L"+t00");

    LineDialogAnswer answer(wide("Введите строку поиска"), L"T01");
    // search() opens the search dialog modally; the answer thread above types T01 into it.
    window.search();
    answer.wait();
    ASSERT_TRUE(answer.answered());
    EXPECT_FALSE(answer.case_box_visible());  // the tree search always ignores case
    const HTREEITEM selected = TreeView_GetSelection(tree);
    ASSERT_NE(selected, nullptr);
    // The match is found among the children of tmt though the text typed was upper case.
    EXPECT_EQ(tree_label(tree, selected), L"  t01=");
}

TEST_F(WindowTest, SavedListIsOldestFirstInUtf8) {
    KorvanWnd window;
    command(window, KorvanWnd::cmd_show);
    window.select_tab(KorvanWnd::tab_json_errors);
    // Two records added old first; the saved file must keep that order though the list shows
    // newest first.
    json_error_journal.add_text(kind_json_error, "old", TextEncoding::utf8);
    json_error_journal.add_text(kind_json_error, "Новое", TextEncoding::utf8);
    tick(window);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"korvan-saved-list-test.txt";
    ASSERT_TRUE(window.save_list(KorvanWnd::tab_json_errors, path));
    std::string bytes;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[256];
    DWORD read = 0;
    // One read of at most 256 bytes is enough for these two short lines.
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    DeleteFileW(path.c_str());
    bytes.assign(buffer, read);
    // One line per record: time, direction, kind, text; the web side's
    // Cyrillic stays itself.
    const std::size_t old_at = bytes.find("  !!!  ");
    const std::size_t new_at = bytes.find("Новое\n");
    ASSERT_NE(old_at, std::string::npos) << bytes;
    EXPECT_NE(bytes.find("old\n"), std::string::npos) << bytes;
    ASSERT_NE(new_at, std::string::npos) << bytes;
    // The first "  !!!  " in the file must come before the second record's text.
    EXPECT_LT(old_at, new_at);
}

// korvan.exe with its window, as a technician starts it (no --headless).
PROCESS_INFORMATION start_korvan() {
    // Z: is put before both build paths, and the loop below turns forward slashes into
    // backslashes.
    std::wstring command_line = L"\"Z:" + wide(KORVAN_BINARY) +
                                L"\" --no-browser --idle-timeout 120 --workdir \"Z:" +
                                wide(KORVAN_SOURCE_DIR) + L"\"";
    for (wchar_t& c : command_line) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence the mutable buffer from data().
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        // A failed start is reported as a null process handle, which callers assert against.
        process.hProcess = nullptr;
    }
    return process;
}

// A top-level window of `process` with `window_class` and, when given,
// `title`; a dialog only once it shows (its set-up done).
HWND wait_for_window(const PROCESS_INFORMATION& process, const wchar_t* window_class,
                     const wchar_t* title = nullptr, bool shown = false) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        // FindWindowExW continues after `found`, so every top-level window with this class and
        // title is tried, not just the first.
        for (HWND found = FindWindowW(window_class, title); found != nullptr;
             found = FindWindowExW(nullptr, found, window_class, title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            // Only windows of this process count; when `shown` is set, a hidden one is passed over
            // until it becomes visible.
            if (owner == process.dwProcessId && (!shown || IsWindowVisible(found))) {
                return found;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    // Null after 60 seconds without a match.
    return nullptr;
}

DWORD wait_exit(const PROCESS_INFORMATION& process) {
    // 99 is what the caller sees when the process has not ended within 60 seconds.
    DWORD status = 99;
    if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    }
    // Both handles are closed whether or not the process ended.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// The program as a technician runs it: hidden at start, ended by the tray
// menu's "Выход" with status 0. A second start meanwhile says so in a message
// box and ends with status 1, leaving the first one running.
TEST(Program, SecondStartIsRefusedInABoxAndExitEndsWithStatusZero) {
    const PROCESS_INFORMATION first = start_korvan();
    ASSERT_NE(first.hProcess, nullptr);
    // Any window of the program's class, visible or not.
    const HWND window = wait_for_window(first, KorvanWnd::window_class);
    ASSERT_NE(window, nullptr) << "korvan.exe made no window";
    EXPECT_FALSE(IsWindowVisible(window));  // hidden start: only the tray icon

    const PROCESS_INFORMATION second = start_korvan();
    ASSERT_NE(second.hProcess, nullptr);
    // The second start's message box is found by dialog class, empty caption and visibility.
    const HWND box = wait_for_window(second, L"#32770", L"", true);
    ASSERT_NE(box, nullptr) << "no message box from the second start";
    wchar_t text[128] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 128);
    EXPECT_EQ(std::wstring(text), L"The program is already running");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The second process ends with status 1 once its box is answered, while the first one's window
    // still exists.
    EXPECT_EQ(wait_exit(second), 1u);
    EXPECT_TRUE(IsWindow(window));

    // Posted from this process, the exit command reaches the first program as a menu command
    // would; it must end with status 0.
    PostMessageW(window, WM_COMMAND, KorvanWnd::cmd_exit, 0);
    EXPECT_EQ(wait_exit(first), 0u);
}

}  // namespace
}  // namespace korvan::win32
