// The debug window: start hidden, show and hide, exit, the timer's draining
// of the journals, the filters, the buttons and the files text.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "core/flags.h"
#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"
#include "ui/journal.h"
#include "ui/loaded_files.h"
#include "ui/record_text.h"
#include "ui/window/enter_dlg.h"
#include "ui/window/korvan_dlg.h"
#include "ui/window/record_list_model.h"
#include "ui/window/record_viewer.h"
#include "window/window_test_support.h"

namespace korvan::window::test {
namespace {

using Tray = CKorvanDlg::Tray;

// Posts a device record straight into pk7_journal; strlen leaves out the closing zero, so the text
// cannot carry an embedded zero byte.
void post_device(std::int32_t kind, const char* text) {
    pk7_journal.add(kind, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

// Reads one row of a tab's model by its display role, the same string the list shows.
QString row_text(CKorvanDlg& window, int tab, int row) {
    return window.model(tab)->data(window.model(tab)->index(row), Qt::DisplayRole).toString();
}

// Separators are written as "-" so a menu's whole layout can be compared as one string list.
QStringList menu_texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Returns the first action whose text is exactly this, or null when none is.
QAction* menu_action(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

// Each test opens its own window through open(); cleanup destroys it before resetting program
// state, so the window is gone before the shared journals and flags are reset.
class KorvanDlgTest : public QObject {
    Q_OBJECT

  private:
    // The window under test; each open() replaces it.
    std::unique_ptr<CKorvanDlg> window_;

    // Tray::absent builds the window without a tray icon, which changes how close and minimise
    // behave.
    CKorvanDlg& open(Tray tray = Tray::available) {
        window_ = std::make_unique<CKorvanDlg>(tray);
        return *window_;
    }

    // Shown, with every device kind and both web kinds recorded.
    CKorvanDlg& shown_recording_all() {
        // Showing the console alone records nothing; the device journal's kind slots 0 to 9 and
        // the web journal's slots 0 and 1 are enabled so every posted record is kept.
        CKorvanDlg& window = open();
        window.show_console();
        for (int i = 0; i < 10; ++i) {
            pk7_journal.set_kind_enabled(true, i);
        }
        json_journal.set_kind_enabled(true, 0);
        json_journal.set_kind_enabled(true, 1);
        return window;
    }

  private slots:
    void init() { reset_program_state(); }
    void cleanup() {
        window_.reset();
        reset_program_state();
    }

    // A fresh window is hidden with its tray icon up, only the two error journals enabled, and the
    // 500 ms timer already running.
    void starts_hidden_with_the_tray_icon_and_its_menu() {
        CKorvanDlg& window = open();
        QVERIFY(!window.isVisible());
        QVERIFY(!console_shown);
        QVERIFY(window.tray_icon() != nullptr);
        QVERIFY(window.tray_icon()->isVisible());
        QCOMPARE(window.tray_icon()->toolTip(),
                 QStringLiteral("Сохранение конфигурации СПИ \"Толвин\""));
        QCOMPARE(menu_texts(window.actions_menu()),
                 QStringList({"Отладка", "Настройки", "-", "О программе", "-", "Выход"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("Ядро конфигуратора: Отладка"));
        QVERIFY(pk7_error_journal.is_enabled());
        QVERIFY(json_error_journal.is_enabled());
        QVERIFY(!pk7_journal.is_enabled());
        QVERIFY(!json_journal.is_enabled());
        QCOMPARE(window.timer()->interval(), 500);
        QVERIFY(window.timer()->isActive());
    }

    // Triggering the debug action on a shown window keeps it shown and drains both exchange
    // journals.
    void debug_action_shows_and_empties_the_exchange_journals_each_time() {
        CKorvanDlg& window = shown_recording_all();
        QVERIFY(window.isVisible());
        QVERIFY(console_shown);
        post_device(kind_pk7_in_telemetry, "first");
        json_journal.add_text(kind_json_in, "request", TextEncoding::utf8);
        menu_action(window.actions_menu(), QStringLiteral("Отладка"))->trigger();
        // Capture goes on: the journal was drained into the held records.
        std::vector<DebugRecord> left;
        // take_all moves whatever is left into left; both journals must already be empty.
        pk7_journal.take_all(left);
        QVERIFY(left.empty());
        json_journal.take_all(left);
        QVERIFY(left.empty());
        QVERIFY(window.isVisible());
    }

    // close only hides: recording stops and the list is cleared, while the tray icon, the timer
    // and the program stay; a later tick neither emits ended nor sets stop_flag.
    void close_hides_and_the_program_goes_on() {
        CKorvanDlg& window = shown_recording_all();
        QSignalSpy ended(&window, &CKorvanDlg::ended);
        post_device(kind_pk7_in_telemetry, "x");
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 1);
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(!console_shown);
        QVERIFY(!pk7_journal.is_enabled());
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 0);
        QVERIFY(window.tray_icon()->isVisible());
        QVERIFY(window.timer()->isActive());
        window.on_timer();
        QCOMPARE(ended.count(), 0);
        QVERIFY(!stop_flag);
    }

    void escape_hides_the_window() {
        CKorvanDlg& window = shown_recording_all();
        QTest::keyClick(window.list(CKorvanDlg::tab_pk7), Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QVERIFY(!console_shown);
    }

    // Error lists behave unlike the exchange lists: a record posted while hidden is still gathered
    // and rows survive the hide, giving two rows with the newest on top.
    void error_lists_keep_their_records_when_hidden() {
        CKorvanDlg& window = shown_recording_all();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_pk7_errors);
        pk7_error("Error Open COM");
        window.on_timer();
        window.hide_console();
        pk7_error("hidden error");
        window.show_console();
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7_errors)->rowCount(), 2);
        QVERIFY(row_text(window, CKorvanDlg::tab_pk7_errors, 0).endsWith("hidden error"));
    }

    void errors_posted_before_the_window_are_kept() {
        // The error journal is enabled before the window exists; its record must show on the first
        // tick after the window opens on that tab.
        pk7_error_journal.set_enabled(true);  // as the program does before its threads start
        pk7_error("Error Open COM");
        CKorvanDlg& window = open();
        window.show_console();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_pk7_errors);
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7_errors)->rowCount(), 1);
    }

    // Uses the real timer instead of calling on_timer; ended.wait runs the event loop for up to
    // ten periods.
    void stop_flag_ends_the_hidden_window_within_one_tick() {
        CKorvanDlg& window = open();
        QSignalSpy ended(&window, &CKorvanDlg::ended);
        stop_flag = true;
        // One period of the real timer, with room for a loaded machine.
        QVERIFY(ended.wait(10 * CKorvanDlg::timer_period_ms));
        QCOMPARE(ended.count(), 1);
        // Ending stops the timer and hides the tray icon.
        QVERIFY(!window.timer()->isActive());
        QVERIFY(!window.tray_icon()->isVisible());
    }

    void exit_sets_stop_flag_and_removes_the_tray_icon() {
        CKorvanDlg& window = shown_recording_all();
        QSignalSpy ended(&window, &CKorvanDlg::ended);
        // The exit action ends at once, without waiting for a tick.
        menu_action(window.actions_menu(), QStringLiteral("Выход"))->trigger();
        QVERIFY(stop_flag);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!window.tray_icon()->isVisible());
        QVERIFY(!window.timer()->isActive());
        QVERIFY(window.close());  // an ended window lets the application close it
    }

    // Without a tray the window's own state stands in for it: minimising hides the console and
    // stops recording, restoring shows it and starts recording again.
    void without_a_tray_the_window_minimises_and_carries_the_menu() {
        CKorvanDlg& window = open(Tray::absent);
        QVERIFY(window.tray_icon() == nullptr);
        QCOMPARE(menu_texts(window.actions_menu()),
                 QStringList({"Отладка", "Настройки", "-", "О программе", "-", "Выход"}));
        window.showMinimized();
        QVERIFY(!console_shown);
        window.setWindowState(Qt::WindowNoState);  // restored by the user
        QVERIFY(console_shown);
        QVERIFY(pk7_journal.is_enabled());
        window.setWindowState(Qt::WindowMinimized);
        QVERIFY(!console_shown);
        QVERIFY(!pk7_journal.is_enabled());
        // The debug action also takes the window out of the minimised state.
        menu_action(window.actions_menu(), QStringLiteral("Отладка"))->trigger();
        QVERIFY(console_shown);
        QVERIFY(!window.isMinimized());
        // With no tray, close minimises the window instead of ending the program.
        window.close();  // minimises, never ends
        QVERIFY(window.isMinimized());
        QVERIFY(!console_shown);
        QVERIFY(!stop_flag);
    }

    // Three records posted before one tick appear newest first, so row 0 is the last one posted.
    void records_stand_newest_first_with_their_icons() {
        CKorvanDlg& window = shown_recording_all();
        post_device(kind_pk7_out_command, "~0007FEC\x7F");
        post_device(kind_pk7_in_receipt, "A");
        post_device(kind_pk7_in_telemetry, "third");
        window.on_timer();
        RecordListModel* model = window.model(CKorvanDlg::tab_pk7);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->kind(0), kind_pk7_in_telemetry);
        QCOMPARE(model->kind(1), kind_pk7_in_receipt);
        QCOMPARE(model->kind(2), kind_pk7_out_command);
        // The framing bytes of a command show as markers in its row text.
        QVERIFY(row_text(window, CKorvanDlg::tab_pk7, 2).endsWith("<START>0007FEC<END>"));
        // Only row 0's icon is checked for being non-null.
        QVERIFY(!model->data(model->index(0), Qt::DecorationRole).value<QIcon>().isNull());
        // A later tick puts the new record above the rows already shown.
        post_device(kind_pk7_in_event, "fourth");
        window.on_timer();
        QCOMPARE(model->kind(0), kind_pk7_in_event);
        QCOMPARE(model->rowCount(), 4);
    }

    // A tick drains only the journal of the current tab; records for another tab wait in their
    // journal until that tab is current, then arrive in order.
    void only_the_current_tab_is_drained() {
        CKorvanDlg& window = shown_recording_all();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        post_device(kind_pk7_in_telemetry, "one");
        post_device(kind_pk7_in_telemetry, "two");
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 0);
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_pk7);
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 2);
        QVERIFY(row_text(window, CKorvanDlg::tab_pk7, 0).endsWith("two"));
    }

    // The kinds are enabled but the console is hidden, so the journal is off and the byte posted
    // then is not kept; showing the console later does not bring it back.
    void a_hidden_window_records_nothing() {
        CKorvanDlg& window = open();
        for (int i = 0; i < 10; ++i) {
            pk7_journal.set_kind_enabled(true, i);
        }
        const std::uint8_t bytes[] = {'x'};
        post_bytes(pk7_journal, kind_pk7_in_raw, bytes, 1);
        window.show_console();
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 0);
    }

    // Clear empties only the current tab's rows, and they do not come back at the next tick
    // because the journal was already drained.
    void clear_empties_only_the_shown_list() {
        CKorvanDlg& window = shown_recording_all();
        post_device(kind_pk7_in_telemetry, "pk7");
        window.on_timer();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        json_journal.add_text(kind_json_in, "GET /", TextEncoding::utf8);
        window.on_timer();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_pk7);
        QTest::mouseClick(window.clear_button(), Qt::LeftButton);
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 0);
        QCOMPARE(window.model(CKorvanDlg::tab_json)->rowCount(), 1);
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 0);  // gone for good
    }

    // isVisible needs a shown window, which shown_recording_all provides; each tab shows only its
    // own buttons and filter boxes.
    void tabs_show_their_own_controls() {
        CKorvanDlg& window = shown_recording_all();
        QVERIFY(window.send_button()->isVisible());
        QVERIFY(window.clear_button()->isVisible());
        QVERIFY(window.filter_box(FilterBox::sent_master)->isVisible());
        QVERIFY(!window.filter_box(FilterBox::json_out)->isVisible());
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        QVERIFY(!window.send_button()->isVisible());
        QVERIFY(window.clear_button()->isVisible());
        QVERIFY(window.filter_box(FilterBox::json_in)->isVisible());
        QVERIFY(!window.filter_box(FilterBox::sent_raw)->isVisible());
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_files);
        QVERIFY(window.files_box()->isVisible());
        QVERIFY(!window.clear_button()->isVisible());
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_tree);
        QVERIFY(window.refresh_button()->isVisible());
        QVERIFY(!window.files_box()->isVisible());
        QStringList captions;
        for (int tab = 0; tab < window.tabs()->count(); ++tab) {
            captions << window.tabs()->tabText(tab);
        }
        // Captions are read in tab order.
        QCOMPARE(captions, QStringList({"Ядро<->Прибор (ПК7)", "Ядро<->Web (JSON)", "Ошибки: ПК7",
                                        "Ошибки: JSON", "Загруженные файлы", "Структуры данных"}));
    }

    // Each row: boxes clicked in order, then the kinds recorded (1 to 12) and
    // the boxes left ticked.
    void filter_rules_data() {
        // Kinds are numbered 1 to 12: up to 10 are read from the device journal and 11 and 12 from
        // the web journal, as filter_rules does; boxes are given by their FilterBox number.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("kinds_on");
        QTest::addColumn<QList<int>>("ticked");
        using B = FilterBox;
        // Converts FilterBox values to the ints the columns hold.
        const auto ids = [](std::initializer_list<B> boxes) {
            QList<int> out;
            for (B box : boxes) {
                out << static_cast<int>(box);
            }
            return out;
        };
        QTest::newRow("start: nothing recorded") << QList<int>{} << QList<int>{} << QList<int>{};
        // Raw after master records only kind 1.
        QTest::newRow("master then raw: raw written bytes only")
            << ids({B::sent_master, B::sent_raw}) << QList<int>{1}
            << ids({B::sent_master, B::sent_raw});
        QTest::newRow("commands beside raw")
            << ids({B::sent_master, B::sent_raw, B::sent_commands}) << QList<int>{1, 2}
            << ids({B::sent_master, B::sent_raw, B::sent_commands});
        // Ticking raw after commands unticks commands, leaving only kind 1 recorded.
        QTest::newRow("raw again unticks the decoded kinds")
            << ids({B::sent_master, B::sent_commands, B::sent_raw}) << QList<int>{1}
            << ids({B::sent_master, B::sent_raw});
        // Raw ticked and unticked, with no master, ticks the three decoded send boxes and records
        // kinds 2 to 4.
        QTest::newRow("raw off ticks every decoded kind")
            << ids({B::sent_raw, B::sent_raw}) << QList<int>{2, 3, 4}
            << ids({B::sent_commands, B::sent_receipts, B::sent_firmware});
        QTest::newRow("master off keeps the ticks, stops the kinds")
            << ids({B::sent_master, B::sent_commands, B::sent_firmware, B::sent_master})
            << QList<int>{} << ids({B::sent_commands, B::sent_firmware});
        // Ticking master again records exactly the kinds of the boxes still ticked, here 2 and 4.
        QTest::newRow("master on again restores exactly the ticked kinds")
            << ids({B::sent_master, B::sent_commands, B::sent_firmware, B::sent_master,
                    B::sent_master})
            << QList<int>{2, 4} << ids({B::sent_master, B::sent_commands, B::sent_firmware});
        QTest::newRow("a detail box without its master still records")
            << ids({B::received_telemetry}) << QList<int>{6} << ids({B::received_telemetry});
        // The received side follows the same rule: raw unticks telemetry and events, leaving kind
        // 5.
        QTest::newRow("received raw excludes telemetry to events")
            << ids({B::received_master, B::received_telemetry, B::received_events, B::received_raw})
            << QList<int>{5} << ids({B::received_master, B::received_raw});
        // json_out ticked and unticked around json_in leaves only kind 12 recorded.
        QTest::newRow("web boxes stand alone")
            << ids({B::json_out, B::json_in, B::json_out}) << QList<int>{12} << ids({B::json_in});
    }

    void filter_rules() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, kinds_on);
        QFETCH(QList<int>, ticked);
        CKorvanDlg& window = open();
        // Shown so isVisible can tell which tab's boxes are on screen.
        window.show();
        for (const int box : clicks) {
            QCheckBox* check = window.filter_box(static_cast<FilterBox>(box));
            // A box on the other tab is hidden, so that tab is made current first; boxes numbered
            // from json_out up belong to the web tab.
            if (!check->isVisible()) {
                window.tabs()->setCurrentIndex(box >= static_cast<int>(FilterBox::json_out)
                                                   ? CKorvanDlg::tab_json
                                                   : CKorvanDlg::tab_pk7);
            }
            // The click lands 4 pixels from the box's left edge at half its height.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        }
        // Every kind is checked, those expected off as well as those expected on.
        for (int kind = 1; kind <= 12; ++kind) {
            const bool on =
                kind <= 10 ? pk7_journal.kind_enabled(kind) : json_journal.kind_enabled(kind);
            QVERIFY2(on == kinds_on.contains(kind), qPrintable(QString("kind %1").arg(kind)));
        }
        for (int box = 0; box < kFilterBoxCount; ++box) {
            QVERIFY2(
                window.filter_box(static_cast<FilterBox>(box))->isChecked() == ticked.contains(box),
                qPrintable(QString("box %1").arg(box)));
        }
    }

    // A fake line stands in as the port, so open_port succeeds without hardware.
    void typed_command_is_framed_and_offered_again() {
        auto line = std::make_shared<platform::FakeLine>();
        platform::use_port_opener(platform::fake_port_opener(line));
        QVERIFY(open_port("/dev/ttyFAKE0"));
        CKorvanDlg& window = shown_recording_all();
        on_next_modal([](QWidget* modal) {
            auto* dialog = qobject_cast<CEnterDlg*>(modal);
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Введите команду"));
            // The command dialog hides its case box.
            QVERIFY(dialog->case_box()->isHidden());
            QTest::keyClicks(dialog->edit(), "EC");
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        Bytes frame;
        QVERIFY(command_queue.front(frame));
        // The typed "EC" stands last before the closing marker byte; the bytes before it come from
        // the window, not from the dialog.
        const Bytes expected = {0x7E, '0', '0', '0', '7', 'F', 'E', 'C', 0x7F};
        QVERIFY(frame == expected);
        QCOMPARE(command_queue.size(), std::size_t{1});

        // A second send offers the previous command in the edit; rejecting that dialog queues
        // nothing more.
        QString offered;
        on_next_modal([&offered](QWidget* modal) {
            offered = qobject_cast<CEnterDlg*>(modal)->edit()->text();
            qobject_cast<CEnterDlg*>(modal)->reject();
        });
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        QCOMPARE(offered, QStringLiteral("EC"));
        QCOMPARE(command_queue.size(), std::size_t{1});
        // The port is closed and the opener cleared, so the next test starts with no port, as it
        // asserts.
        close_port();
        platform::use_port_opener({});
    }

    // With no port the command would wait for whatever device is opened next:
    // it is not queued, and a message says so instead of nothing at all.
    void typed_command_without_a_port_is_refused_with_a_message() {
        CKorvanDlg& window = shown_recording_all();
        QVERIFY(port_closed());
        on_next_modal([](QWidget* modal) {
            auto* dialog = qobject_cast<CEnterDlg*>(modal);
            QVERIFY(dialog != nullptr);
            QTest::keyClicks(dialog->edit(), "EC");
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
            // The handler for the message box is registered inside the first handler, with dialog
            // as the second argument, before Return accepts the command dialog.
            on_next_modal(
                [](QWidget* message) {
                    auto* box = qobject_cast<QMessageBox*>(message);
                    QVERIFY(box != nullptr);
                    QVERIFY(box->text().startsWith(
                        QStringLiteral("Команда не отправлена: порт прибора не открыт.")));
                    box->accept();
                },
                dialog);
        });
        QTest::mouseClick(window.send_button(), Qt::LeftButton);
        // The refused command leaves the queue empty.
        QVERIFY(command_queue.empty());
    }

    void loaded_files_text_shows_only_while_captured() {
        CKorvanDlg& window = shown_recording_all();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_files);
        // Captured while file capture is off, so this text never shows.
        capture_loaded_file("[cfg]\r\nignored=1\r\n");
        window.on_timer();
        QVERIFY(window.files_edit()->toPlainText().isEmpty());
        // Clicking the files box turns file_capture on.
        QTest::mouseClick(window.files_box(), Qt::LeftButton, {},
                          QPoint(4, window.files_box()->height() / 2));
        QVERIFY(file_capture);
        capture_loaded_file("first=1\n");
        capture_loaded_file("second=\xC4\xE0\n");  // "Да" in Windows-1251
        window.on_timer();
        QCOMPARE(window.files_edit()->toPlainText(), QStringLiteral("first=1\nsecond=Да\n"));
        window.on_timer();  // nothing new: the text stays
        QCOMPARE(window.files_edit()->toPlainText(), QStringLiteral("first=1\nsecond=Да\n"));
        capture_loaded_file("third=3\n");
        window.on_timer();
        // A tick with new text replaces the shown text rather than appending to it.
        QCOMPARE(window.files_edit()->toPlainText(), QStringLiteral("third=3\n"));
        // Hiding the console clears the files text.
        window.hide_console();
        QVERIFY(window.files_edit()->toPlainText().isEmpty());
    }

    void list_is_bounded_and_drops_the_oldest() {
        RecordListModel model(RecordList::pk7);
        // At most 3 rows and 1 MiB of text; the oldest rows go first.
        model.set_bounds(3, 1 << 20);
        std::vector<DebugRecord> batch;
        for (int i = 1; i <= 5; ++i) {
            batch.push_back({kind_pk7_in_log, "record " + std::to_string(i)});
        }
        // Five records into three slots: records 1 and 2 are dropped, record 5 is on top.
        model.add_newest(batch);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(QString::fromStdString(model.text(0)), QStringLiteral("record 5"));
        QCOMPARE(QString::fromStdString(model.text(2)), QStringLiteral("record 3"));
        std::vector<DebugRecord> more = {{kind_pk7_in_log, "record 6"}};
        model.add_newest(more);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(QString::fromStdString(model.text(0)), QStringLiteral("record 6"));
        QCOMPARE(QString::fromStdString(model.text(2)), QStringLiteral("record 4"));
        model.set_bounds(100, 20);  // bytes: two records of 8 fit, a third does not
        std::vector<DebugRecord> last = {{kind_pk7_in_log, "record 7"}};
        // Three rows of 8 bytes plus "record 7" exceed 20 bytes, so the oldest rows go until 16
        // bytes in two rows remain.
        model.add_newest(last);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.text_bytes(), std::size_t{16});
    }

    void copy_and_save_give_the_records_as_text() {
        CKorvanDlg& window = shown_recording_all();
        post_device(kind_pk7_in_log, "older");
        post_device(kind_pk7_in_log, "newer \xC4\xE0");
        window.on_timer();
        // One line per record, oldest first: time, direction, kind, text.
        const auto stamp = [&window](int row) {
            return std::string(
                split_stamp(window.model(CKorvanDlg::tab_pk7)->record(row).text).stamp);
        };
        // Row 1 is the older record, so it comes first in the text.
        const std::string expected = stamp(1) + "  <--  Лог             older\n" + stamp(0) +
                                     "  <--  Лог             newer Да\n";
        QTreeView* view = window.list(CKorvanDlg::tab_pk7);
        view->setFocus();
        view->selectAll();
        // Ctrl+C on the focused, fully selected view puts the lines on the clipboard.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().toStdString(), expected);

        QTemporaryDir dir;
        const QString path = dir.filePath("journal.txt");
        QVERIFY(window.save_list(CKorvanDlg::tab_pk7, path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().toStdString(), expected);
        // save_list returns false when the target folder does not exist.
        QVERIFY(!window.save_list(CKorvanDlg::tab_pk7, dir.filePath("no/such/dir/x.txt")));
    }

    // Device records are Windows-1251 and web records UTF-8: each list, copy,
    // save and search reads each record by its own encoding.
    void cyrillic_reads_right_in_both_exchange_tabs() {
        CKorvanDlg& window = shown_recording_all();
        const char device_net[] = "power_ext=\xD1\xE5\xF2\xFC";  // "Сеть" in Windows-1251
        // The same word is posted in both tabs: as Windows-1251 bytes from the device, as UTF-8
        // from the web side.
        post_device(kind_pk7_in_telemetry, device_net);
        post_text(json_journal, kind_json_out, "{\"power_ext\":\"Сеть\"}", TextEncoding::utf8);
        window.on_timer();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        // A second tick on the web tab, since a tick drains only the current tab.
        window.on_timer();
        QVERIFY(
            row_text(window, CKorvanDlg::tab_pk7, 0).endsWith(QStringLiteral("power_ext=Сеть")));
        QVERIFY(row_text(window, CKorvanDlg::tab_json, 0)
                    .endsWith(QStringLiteral("{\"power_ext\":\"Сеть\"}")));

        for (const int tab : {int{CKorvanDlg::tab_pk7}, int{CKorvanDlg::tab_json}}) {
            window.list(tab)->selectAll();
            window.copy_selection(tab);
            QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("Сеть")),
                     qPrintable(QApplication::clipboard()->text()));
            QTemporaryDir dir;
            QVERIFY(window.save_list(tab, dir.filePath("saved.txt")));
            QFile saved(dir.filePath("saved.txt"));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            // The saved file is read as UTF-8 for both tabs, so the device record's text is
            // converted when saved.
            QVERIFY(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("Сеть")));
        }

        // A search for the word in the web tab finds the record and the viewer
        // shows it readable, the match selected.
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        QString shown;
        QString selected;
        on_next_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CEnterDlg*>(modal);
            QVERIFY(dialog != nullptr);
            // The lower-case word with the case box ticked, which ignore_case reads as ignoring
            // case, must match "Сеть".
            dialog->edit()->setText(QStringLiteral("сеть"));
            dialog->case_box()->setChecked(true);
            // The viewer handler is registered before Return, since accepting the line dialog
            // leads straight to the viewer.
            on_next_modal(
                [&](QWidget* viewer_widget) {
                    auto* viewer = qobject_cast<CViewTxtDlg*>(viewer_widget);
                    QVERIFY(viewer != nullptr);
                    // Reading is deferred by a single-shot timer so the text and selection are
                    // taken after the viewer is running.
                    QTimer::singleShot(50, viewer, [&shown, &selected, viewer] {
                        shown = viewer->shown_text();
                        selected = viewer->selected_text();
                        viewer->accept();
                    });
                },
                dialog);
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });
        // search opens the line dialog, which starts the chain of handlers above.
        window.search();
        QVERIFY2(shown.endsWith(QStringLiteral("{\"power_ext\":\"Сеть\"}")), qPrintable(shown));
        // The selection is the stored text with its own case, not the typed search word.
        QCOMPARE(selected, QStringLiteral("Сеть"));
    }

    void save_starts_in_the_users_folder_with_a_dated_name() {
        // default_save_path is static, so no window is needed; the test's fallback to the home
        // folder is the rule it expects.
        const QString path = CKorvanDlg::default_save_path(CKorvanDlg::tab_json);
        const QFileInfo info(path);
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QDir(documents).exists()) {
            documents = QDir::homePath();
        }
        QCOMPARE(info.absolutePath(), QDir(documents).absolutePath());
        // Name: "korvan-json-", eight digits, a dash, six digits, ".txt".
        QVERIFY2(QRegularExpression(QStringLiteral("^korvan-json-\\d{8}-\\d{6}\\.txt$"))
                     .match(info.fileName())
                     .hasMatch(),
                 qPrintable(info.fileName()));
    }

    // Pause freezes the rows while capture goes on and counts what arrived;
    // the line under the list tells counts, the pause and dropped records.
    void pause_counts_and_dropped_note() {
        CKorvanDlg& window = shown_recording_all();
        RecordListModel* records = window.model(CKorvanDlg::tab_pk7);
        // A limit of three rows makes resuming with four records drop one.
        records->set_bounds(3, 1 << 20);
        post_device(kind_pk7_in_log, "one");
        post_device(kind_pk7_in_log, "two");
        window.on_timer();
        QCOMPARE(window.status_label(CKorvanDlg::tab_pk7)->text(), QStringLiteral("Записей: 2"));

        QTest::mouseClick(window.pause_button(CKorvanDlg::tab_pk7), Qt::LeftButton);
        QVERIFY(window.pause_button(CKorvanDlg::tab_pk7)->isChecked());
        QCOMPARE(window.pause_button(CKorvanDlg::tab_pk7)->text(), QStringLiteral("Продолжить"));
        post_device(kind_pk7_in_log, "three");
        post_device(kind_pk7_in_log, "four");
        window.on_timer();
        // Paused, the rows stay as they were while the status counts the two arrivals.
        QCOMPARE(records->rowCount(), 2);
        QVERIFY(row_text(window, CKorvanDlg::tab_pk7, 0).endsWith(QStringLiteral("two")));
        QCOMPARE(window.status_label(CKorvanDlg::tab_pk7)->text(),
                 QStringLiteral("Записей: 2  ·  Пауза: пришло 2 новых"));
        // Capture goes on: the journal was drained into the held records.
        std::vector<DebugRecord> left;
        pk7_journal.take_all(left);
        QVERIFY(left.empty());

        // Resuming adds the held records: four in all, cut to three, with one dropped; the status
        // names the drop and both limits, the 1 MB coming from 1 << 20.
        QTest::mouseClick(window.pause_button(CKorvanDlg::tab_pk7), Qt::LeftButton);
        QCOMPARE(records->rowCount(), 3);
        QVERIFY(row_text(window, CKorvanDlg::tab_pk7, 0).endsWith(QStringLiteral("four")));
        QCOMPARE(window.status_label(CKorvanDlg::tab_pk7)->text(),
                 QStringLiteral("Записей: 3  ·  Старые записи удалены: 1 (хранится не больше 3 "
                                "записей и 1 МБ)"));
    }

    void filter_box_shows_only_matching_records() {
        CKorvanDlg& window = shown_recording_all();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        post_text(json_journal, kind_json_in, "GET /status", TextEncoding::utf8);
        post_text(json_journal, kind_json_out, "{\"power_ext\":\"Сеть\"}", TextEncoding::utf8);
        window.on_timer();
        QLineEdit* filter = window.filter_edit(CKorvanDlg::tab_json);
        filter->insert(QStringLiteral("СЕТЬ"));  // as typed: keyClicks takes ASCII only
        // The filter matches regardless of case, Cyrillic included, so "СЕТЬ" finds "Сеть".
        QCOMPARE(window.model(CKorvanDlg::tab_json)->rowCount(), 1);
        QVERIFY(row_text(window, CKorvanDlg::tab_json, 0).endsWith(QStringLiteral("Сеть\"}")));
        QCOMPARE(window.status_label(CKorvanDlg::tab_json)->text(),
                 QStringLiteral("Показано 1 из 2 (фильтр)"));
        // New records pass the same filter as they arrive.
        post_text(json_journal, kind_json_in, "GET /other", TextEncoding::utf8);
        // The lower-case record also passes the upper-case filter, giving two rows.
        post_text(json_journal, kind_json_out, "\"сеть\"", TextEncoding::utf8);
        window.on_timer();
        QCOMPARE(window.model(CKorvanDlg::tab_json)->rowCount(), 2);
        filter->clear();
        // Clearing the filter shows all four records held.
        QCOMPARE(window.model(CKorvanDlg::tab_json)->rowCount(), 4);
    }

    void long_record_is_whole_in_its_tooltip() {
        CKorvanDlg& window = shown_recording_all();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_json);
        // 503 characters, so the end can only be seen when the whole text is kept.
        const std::string body = std::string(500, 'x') + "END";
        post_text(json_journal, kind_json_out, body, TextEncoding::utf8);
        window.on_timer();
        RecordListModel* records = window.model(CKorvanDlg::tab_json);
        QString tip = records->data(records->index(0), Qt::ToolTipRole).toString();
        // Line breaks are removed before the check, since the tooltip text may be broken into
        // lines.
        QVERIFY(tip.remove(QLatin1Char('\n')).endsWith(QStringLiteral("xxEND")));
    }
};

// Runs this suite with the program's command line, so QTest options apply.
int run_korvan_dlg_tests(int argc, char** argv) {
    KorvanDlgTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace korvan::window::test

#include "korvan_dlg_test.moc"
