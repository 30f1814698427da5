// The data tree tab and the F3/F7 searches of the window: lists (with the
// viewer's search results), the loaded files text and the tree.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <mutex>

#include "config/config_model.h"
#include "core/flags.h"
#include "device/device_state.h"
#include "ui/journal.h"
#include "ui/loaded_files.h"
#include "ui/window/enter_dlg.h"
#include "ui/window/korvan_dlg.h"
#include "ui/window/record_list_model.h"
#include "ui/window/record_viewer.h"
#include "window/window_test_support.h"

namespace korvan::window::test {
namespace {

// Empties the device's config, events and logs under data_lock, so each test starts from a device
// with nothing in it; init and cleanup both call it.
void clear_device_data() {
    std::lock_guard hold(data_lock);
    device.config = ConfigModel{};
    device.events.clear();
    device.logs.clear();
}

// The labels under `parent` of the tree's model, as the view shows them.
QStringList labels(const QModelIndex& parent) {
    // Reads through the index's own model, so parent must be a valid index; an invalid one has no
    // model.
    const QAbstractItemModel* model = parent.model();
    QStringList out;
    for (int i = 0; i < model->rowCount(parent); ++i) {
        out << model->index(i, 0, parent).data().toString();
    }
    return out;
}

// Same as labels, but over the root rows of the view's current model.
QStringList top_labels(QTreeView* tree) {
    QStringList out;
    for (int i = 0; i < tree->model()->rowCount(); ++i) {
        out << tree->model()->index(i, 0).data().toString();
    }
    return out;
}

QModelIndex top_item(QTreeView* tree, const QString& label) {
    // The match is exact on the whole shown label, prefix included: an empty node reads "  cfg"
    // but one with children reads "+cfg", so a lookup with the wrong prefix returns an invalid
    // index.
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       label, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// Answers the next search dialog with `text`.
void answer_search(const QString& text, bool ignore_case, bool* case_box_shown = nullptr) {
    // The callback runs on the modal widget it is handed and fails the test unless that is the
    // search dialog with the expected title.
    on_next_modal([=](QWidget* modal) {
        auto* dialog = qobject_cast<CEnterDlg*>(modal);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Введите строку поиска"));
        // The case box's visibility is recorded only when the caller asks, before any input is
        // typed.
        if (case_box_shown != nullptr) {
            *case_box_shown = !dialog->case_box()->isHidden();
        }
        dialog->edit()->setText(text);
        dialog->case_box()->setChecked(ignore_case);
        // Return in the edit submits the dialog with the text and case box just set.
        QTest::keyClick(dialog->edit(), Qt::Key_Return);
    });
}

// Closes the next message box other than `other_than` and keeps its text.
// Deleting the returned timer gives up waiting.
QTimer* catch_message(QString* text, QWidget* other_than = nullptr) {
    // The returned timer belongs to on_next_modal; a caller that sees no message box deletes it so
    // a later box is not caught by this handler.
    return on_next_modal(
        [text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            // Message boxes raised by the searches carry no title; only the text is kept for the
            // caller to compare.
            QVERIFY(box->windowTitle().isEmpty());
            *text = box->text();
            box->accept();
        },
        other_than);
}

}  // namespace

class SearchTest : public QObject {
    Q_OBJECT

  private:
    // Owned here so cleanup can destroy the window before the shared device data is cleared.
    std::unique_ptr<CKorvanDlg> window_;

    CKorvanDlg& shown_window() {
        // Each call builds a fresh window, dropping any earlier one, and shows its console before
        // the test drives it.
        window_ = std::make_unique<CKorvanDlg>(CKorvanDlg::Tray::available);
        window_->show_console();
        return *window_;
    }

  private slots:
    void init() {
        reset_program_state();
        clear_device_data();
    }
    // The order is the reverse of init: the window goes first, then the device data, then the
    // program state.
    void cleanup() {
        window_.reset();
        clear_device_data();
        reset_program_state();
    }

    // With an empty device, childless nodes carry a two-space prefix and nodes with children carry
    // "+": here only tmt and sd have fixed fields.
    void empty_state_tree_lists_every_top_node_and_fixed_field() {
        CKorvanDlg& window = shown_window();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_tree);
        QTreeView* tree = window.tree();
        QCOMPARE(top_labels(tree), QStringList({"  cfg", "  update_cfg", "  waiting_to_write_cfg",
                                                "+tmt", "+sd", "  events", "  logs"}));
        QVERIFY(labels(top_item(tree, "+tmt")).contains("  t01="));
        QVERIFY(labels(top_item(tree, "+sd")).contains("  devtype="));
        QVERIFY(labels(top_item(tree, "+sd")).contains("  status=0"));
        // Row 3 is "+tmt"; it and the rest of the tree start collapsed with nothing selected.
        QVERIFY(!tree->isExpanded(tree->model()->index(3, 0)));
        QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
    }

    // An entry becomes a "+" node whose children are its name and its quoted value, and events are
    // numbered from 1, so events[1] shows under "+2".
    void entries_and_events_show_their_shape() {
        {
            std::lock_guard hold(data_lock);
            set_entry(device.config, "zona2", "a b");
            device.events.resize(3);
            device.events[1].event = 42;
        }
        CKorvanDlg& window = shown_window();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_tree);
        const QModelIndex cfg = top_item(window.tree(), "+cfg");
        QVERIFY(cfg.isValid());
        QCOMPARE(window.tree()->model()->rowCount(cfg), 1);
        QVERIFY(cfg.model()->index(0, 0, cfg).data().toString().startsWith('+'));
        QCOMPARE(labels(cfg.model()->index(0, 0, cfg)), QStringList({"zona2", "'a b'"}));
        const QModelIndex events = top_item(window.tree(), "+events");
        QVERIFY(events.isValid());
        QCOMPARE(labels(events), QStringList({"+1", "+2", "+3"}));
        QVERIFY(labels(events.model()->index(1, 0, events)).contains("event=42"));
    }

    // Data changed after the tree was built stays unseen through timer ticks; only the refresh
    // button or choosing the tree tab again rebuilds it.
    void tree_changes_only_on_refresh_or_tab_choice() {
        CKorvanDlg& window = shown_window();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_tree);
        const auto first_top = [&window] { return window.tree()->model()->index(0, 0); };
        const auto first_entry = [&window, &first_top] {
            return window.tree()->model()->index(0, 0, first_top());
        };
        QCOMPARE(first_top().data().toString(), QStringLiteral("  cfg"));
        {
            std::lock_guard hold(data_lock);
            set_entry(device.config, "zona1", "1");
        }
        window.on_timer();
        window.on_timer();
        QCOMPARE(first_top().data().toString(), QStringLiteral("  cfg"));
        QTest::mouseClick(window.refresh_button(), Qt::LeftButton);
        QCOMPARE(first_top().data().toString(), QStringLiteral("+cfg"));
        QCOMPARE(labels(first_entry()), QStringList({"zona1", "'1'"}));
        {
            std::lock_guard hold(data_lock);
            set_entry(device.config, "zona1", "2");
        }
        // Leaving the tree tab and coming back counts as a tab choice and rebuilds the tree with
        // zona1 now '2'.
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_pk7);
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_tree);
        QCOMPARE(labels(first_entry()), QStringList({"zona1", "'2'"}));
    }

    // The expected matches are lowercase although "T0" is given with the case box unchecked, and
    // the box is hidden on the tree tab.
    void tree_search_never_matches_a_third_level_line() {
        CKorvanDlg& window = shown_window();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_tree);
        bool case_box_shown = true;
        answer_search("T0", false, &case_box_shown);
        // F3 asks for the string and moves to the first match; each later F7 moves to the next
        // one.
        QTest::keyClick(window.tree(), Qt::Key_F3);
        QVERIFY(!case_box_shown);
        QStringList matched;
        QString message;
        // Capped at 20 presses so a search that never ends cannot loop the test forever.
        for (int press = 0; press < 20 && message.isEmpty(); ++press) {
            QVERIFY(window.tree()->currentIndex().isValid());
            matched << window.tree()->currentIndex().data().toString();
            QTimer* waiting = catch_message(&message);
            QTest::keyClick(window.tree(), Qt::Key_F7);
            // No message means F7 found another match, so the pending handler is dropped before
            // the next press arms a new one.
            if (message.isEmpty()) {
                delete waiting;
            }
        }
        QCOMPARE(message, QStringLiteral("Поиск завершен"));
        // Ten matches, t00 through t09, from the first two levels; children of the "+" items, such
        // as the lines under "+t00", never appear.
        QCOMPARE(matched, QStringList({"+t00", "  t01=", "+t02", "  t03=", "  t04=", "+t05",
                                       "  t06", "  t07", "  t08", "+t09"}));
    }

    void list_search_walks_occurrences_then_older_records() {
        CKorvanDlg& window = shown_window();
        pk7_journal.set_kind_enabled(true, kind_pk7_in_log - 1);
        for (const char* text : {"alpha one", "beta", "alpha two ALPHA"}) {
            pk7_journal.add(kind_pk7_in_log, reinterpret_cast<const std::uint8_t*>(text),
                            std::strlen(text));
        }
        // The timer tick moves the journal records into the pk7 list before the search starts.
        window.on_timer();
        answer_search("alpha", true);
        QStringList steps;
        QString finished;
        on_next_modal(
            [&](QWidget* modal) {
                auto* viewer = qobject_cast<CViewTxtDlg*>(modal);
                QVERIFY(viewer != nullptr);
                // The viewer opens before its first match is selected, so this waits for the
                // selection.
                QTRY_VERIFY(!viewer->selected_text().isEmpty());
                const auto step = [&] {
                    steps << QString("%1:%2:%3")
                                 .arg(viewer->viewer().record_index())
                                 .arg(viewer->edit()->textCursor().selectionStart())
                                 .arg(viewer->selected_text());
                };
                step();
                QTest::keyClick(viewer->edit(), Qt::Key_F3);
                step();
                QTest::keyClick(viewer->edit(), Qt::Key_F3);
                step();
                // The viewer itself is a modal, so it is passed as other_than and the handler
                // takes only the message box raised over it.
                catch_message(&finished, viewer);
                // The fourth F3 finds nothing more and shows the finished message.
                QTest::keyClick(viewer->edit(), Qt::Key_F3);
                viewer->accept();
            },
            nullptr);
        QTest::keyClick(window.list(CKorvanDlg::tab_pk7), Qt::Key_F3);
        // Stamps are 14 characters: the newer record's two matches, then the older one's.
        QCOMPARE(steps, QStringList({"0:14:alpha", "0:24:ALPHA", "1:14:alpha"}));
        QCOMPARE(finished, QStringLiteral("Поиск завершен"));
    }

    void list_search_without_a_match_says_so_and_empty_list_asks_nothing() {
        CKorvanDlg& window = shown_window();
        // Any modal on an empty list fails the test; the 30 ms wait gives one time to appear
        // before the handler is deleted.
        QTimer* unexpected = on_next_modal([](QWidget* modal) {
            QFAIL("no dialog on an empty list");
            modal->close();
        });
        QTest::keyClick(window.list(CKorvanDlg::tab_pk7), Qt::Key_F3);
        QTest::qWait(30);
        delete unexpected;

        pk7_journal.set_kind_enabled(true, kind_pk7_in_log - 1);
        pk7_journal.add(kind_pk7_in_log, reinterpret_cast<const std::uint8_t*>("beta"), 4);
        window.on_timer();
        answer_search("gamma", false);
        QString message;
        catch_message(&message, nullptr);
        // F7 with no search string yet asks for one; with no match at all the message is "Строка
        // не найдена", not the finished message.
        QTest::keyClick(window.list(CKorvanDlg::tab_pk7), Qt::Key_F7);
        QCOMPARE(message, QStringLiteral("Строка не найдена"));
    }

    void files_text_search_selects_twice_finishes_then_asks_again() {
        CKorvanDlg& window = shown_window();
        window.tabs()->setCurrentIndex(CKorvanDlg::tab_files);
        // Capture is switched on before the file is handed over, and the tick puts its text in the
        // files edit.
        file_capture = true;
        capture_loaded_file("[main]\r\nzona1=1\r\nzona2=2\r\n");
        window.on_timer();
        QPlainTextEdit* edit = window.files_edit();
        answer_search("zona", false);
        QTest::keyClick(edit, Qt::Key_F3);
        QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("zona"));
        // The CRLF pairs split the text into lines, so the first match lands in the block
        // "zona1=1".
        QCOMPARE(edit->textCursor().block().text(), QStringLiteral("zona1=1"));
        QTest::keyClick(edit, Qt::Key_F3);  // no dialog this time
        QCOMPARE(edit->textCursor().block().text(), QStringLiteral("zona2=2"));
        QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("zona"));
        QString message;
        catch_message(&message);
        // A third F3 finds no more matches and reports the search finished.
        QTest::keyClick(edit, Qt::Key_F3);
        QCOMPARE(message, QStringLiteral("Поиск завершен"));
        bool asked = false;
        on_next_modal([&asked](QWidget* modal) {
            asked = qobject_cast<CEnterDlg*>(modal) != nullptr;
            qobject_cast<QDialog*>(modal)->reject();
        });
        // Once a search has finished, the next F3 starts over by asking for a new string; this
        // test rejects that dialog.
        QTest::keyClick(edit, Qt::Key_F3);
        QVERIFY(asked);
    }
};

// Runs every private slot of SearchTest with QTest and returns its result as the exit code.
int run_search_tests(int argc, char** argv) {
    SearchTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace korvan::window::test

#include "search_test.moc"
