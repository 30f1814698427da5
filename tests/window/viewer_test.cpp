// The record viewer: caption, icon, the 0D 0A box, the list's font, its search.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "core/flags.h"
#include "ui/journal.h"
#include "ui/record_text.h"
#include "ui/window/enter_dlg.h"
#include "ui/window/korvan_dlg.h"
#include "ui/window/record_list_model.h"
#include "ui/window/record_viewer.h"
#include "window/window_test_support.h"

namespace korvan::window::test {

class ViewerTest : public QObject {
    Q_OBJECT

  private:
    // Search memory handed to every viewer the test builds; init replaces it with an empty one, so
    // nothing one test searched for carries into the next.
    SearchMemory memory_;

    // Builds a viewer of one record of the given kind, with "\n" passed as the line separator and
    // a default font; the caller owns the result, which each test holds in a unique_ptr.
    CViewTxtDlg* single(const std::string& text, std::int32_t kind) {
        return new CViewTxtDlg(RecordViewer::single({kind, text}, "\n"), memory_, QFont());
    }

  private slots:
    // Runs before each test function: flags and journals go back to their start values, so the
    // order the functions run in does not matter.
    void init() {
        reset_program_state();
        memory_ = SearchMemory{};
    }
    void cleanup() { reset_program_state(); }

    // The data function of the test below: QTest runs that test once per row, and QFETCH there
    // reads the row's kind and expected caption.
    void caption_is_the_stamp_and_the_kind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("command") << 2
                                 << QStringLiteral(
                                        "10:00:00.000 Передано из ядра в прибор: Команды");
        QTest::newRow("configuration")
            << 7 << QStringLiteral("10:00:00.000 Получено ядром из прибора: Конфигурация");
        QTest::newRow("web error")
            << 14 << QStringLiteral("10:00:00.000 Ошибки обмена между ядром и Web-приложением");
    }

    void caption_is_the_stamp_and_the_kind() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        // The record starts with the stamp "10:00:00.000"; each expected caption is that stamp, a
        // space and the text of the row's kind.
        std::unique_ptr<CViewTxtDlg> viewer(single("10:00:00.000  <START>0007FEC<END>", kind));
        QCOMPARE(viewer->windowTitle(), caption);
        QVERIFY(!viewer->windowIcon().isNull());
    }

    void line_break_box_turns_crlf_escapes_into_lines() {
        const std::string text = "10:00:00.000  <START>0050Ftmt00=1<0d><0a>tmt01=2<0d><0a><END>";
        std::unique_ptr<CViewTxtDlg> viewer(single(text, kind_pk7_in_telemetry));
        QVERIFY(viewer->line_break_box()->isChecked());  // telemetry opens with breaks
        // With the box ticked each <0d><0a> pair becomes one "\n", so the two pairs give two line
        // ends before <END>.
        QCOMPARE(viewer->shown_text(),
                 QStringLiteral("10:00:00.000  <START>0050Ftmt00=1\ntmt01=2\n<END>"));
        viewer->line_break_box()->click();
        QCOMPARE(viewer->shown_text(), QString::fromStdString(text));
        viewer->line_break_box()->click();
        // Ticked again, the text is split back into lines: the two line ends make three blocks,
        // the last holding just <END>.
        QCOMPARE(viewer->edit()->document()->blockCount(), 3);

        std::unique_ptr<CViewTxtDlg> receipt(
            single("10:00:00.000  A<0d><0a>", kind_pk7_in_receipt));
        QVERIFY(!receipt->line_break_box()->isChecked());  // other kinds open unticked
        QCOMPARE(receipt->shown_text(), QStringLiteral("10:00:00.000  A<0d><0a>"));
    }

    void single_mode_search_finds_each_occurrence_then_finishes() {
        std::unique_ptr<CViewTxtDlg> viewer(
            single("10:00:00.000  tmt01=1<0d><0a>TMT02=2", kind_pk7_in_telemetry));
        viewer->show();
        // Registered before F3 is sent, since the dialog it answers opens modally from that key;
        // it types "tmt", ticks the case box and presses Return.
        on_next_modal([](QWidget* modal) {
            auto* dialog = qobject_cast<CEnterDlg*>(modal);
            QVERIFY(dialog != nullptr);
            QVERIFY(!dialog->case_box()->isHidden());
            dialog->edit()->setText("tmt");
            dialog->case_box()->setChecked(true);
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });
        QTest::keyClick(viewer->edit(), Qt::Key_F3);
        QCOMPARE(viewer->selected_text(), QStringLiteral("tmt"));
        // F7 moves on to the second occurrence, the upper-case one, using the text already
        // entered.
        QTest::keyClick(viewer->edit(), Qt::Key_F7);
        QCOMPARE(viewer->selected_text(), QStringLiteral("TMT"));
        QString message;
        // Once both occurrences have been passed, F3 shows a message box; this handler copies its
        // text and closes it so the key press returns.
        on_next_modal([&message](QWidget* modal) {
            message = qobject_cast<QMessageBox*>(modal)->text();
            modal->close();
        });
        QTest::keyClick(viewer->edit(), Qt::Key_F3);
        QCOMPARE(message, QStringLiteral("Поиск завершен"));
    }

    // A CR byte and a device text that reads "<0d>" look alike as text; the
    // hex view tells them apart. F3 brings the text back to search in.
    void hex_view_shows_the_bytes_behind_the_record() {
        // The raw bytes are A, one CR byte and the four characters "<0d>": six bytes, listed in
        // that order on the hex line below.
        const DebugRecord received(kind_pk7_in_raw, "10:00:00.000  A<0d><0d>", TextEncoding::cp1251,
                                   "A\r<0d>");
        // The last argument lists the records whose bytes the hex view shows; the parent is
        // nullptr.
        std::unique_ptr<CViewTxtDlg> viewer(new CViewTxtDlg(RecordViewer::single(received, "\n"),
                                                            memory_, QFont(), nullptr, {received}));
        viewer->show();
        QVERIFY(viewer->hex_box()->isVisible());
        QVERIFY(!viewer->hex_edit()->isVisible());
        viewer->hex_box()->click();
        QVERIFY(viewer->hex_edit()->isVisible());
        QVERIFY(!viewer->edit()->isVisible());
        // The CR byte prints as "." in the text column while the printable bytes print as
        // themselves; spaces pad the hex columns before the text.
        QCOMPARE(viewer->hex_edit()->toPlainText(),
                 QStringLiteral("00000000  41 0d 3c 30 64 3e                                 "
                                "A.<0d>"));
        // A web record: its UTF-8 bytes, letters in the text column.
        const DebugRecord answer(kind_json_out, "10:00:00.000  Да", TextEncoding::utf8);
        // The viewer shows the record converted by record_cp1251, while the hex view is given the
        // original UTF-8 record.
        std::unique_ptr<CViewTxtDlg> web(
            new CViewTxtDlg(RecordViewer::single(record_cp1251(answer), "\n"), memory_, QFont(),
                            nullptr, {answer}));
        web->hex_box()->click();
        // Each Cyrillic letter takes two UTF-8 bytes, so the text column puts the letter under its
        // first byte and a space under the second.
        QCOMPARE(web->hex_edit()->toPlainText(),
                 QStringLiteral("00000000  d0 94 d0 b0                                       "
                                "Д а "));
        QCOMPARE(web->shown_text(), QStringLiteral("10:00:00.000  Да"));

        // search() opens the search dialog, which this handler closes; the viewer is back on the
        // text, not the hex view, even though nothing was searched.
        on_next_modal([](QWidget* modal) { modal->close(); });  // the search dialog
        viewer->search();
        QVERIFY(!viewer->hex_box()->isChecked());
        QVERIFY(viewer->edit()->isVisible());
    }

    void enter_and_double_click_open_the_record_in_the_lists_font() {
        CKorvanDlg window(CKorvanDlg::Tray::available);
        window.show_console();
        // The enabling call takes the kind less one, while add takes the kind itself.
        pk7_journal.set_kind_enabled(true, kind_pk7_in_log - 1);
        const char text[] = "log line";
        // 8 is the length of "log line" without its terminating zero.
        pk7_journal.add(kind_pk7_in_log, reinterpret_cast<const std::uint8_t*>(text), 8);
        window.on_timer();
        QFont font = window.console_font();
        // Three points larger than the list's starting font, so a viewer that kept a font of its
        // own would fail the comparison at the end.
        font.setPointSize(font.pointSize() + 3);
        window.set_console_font(font);
        QTreeView* view = window.list(CKorvanDlg::tab_pk7);
        view->setCurrentIndex(window.model(CKorvanDlg::tab_pk7)->index(0));
        QString shown;
        QFont used;
        on_next_modal([&](QWidget* modal) {
            auto* viewer = qobject_cast<CViewTxtDlg*>(modal);
            QVERIFY(viewer != nullptr);
            shown = viewer->shown_text();
            used = viewer->edit()->font();
            // Accepting ends the viewer's modal run, so the Return key press below can return.
            viewer->accept();
        });
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(shown.endsWith(QStringLiteral("log line")));
        QCOMPARE(used, font);

        shown.clear();
        on_next_modal([&](QWidget* modal) {
            shown = qobject_cast<CViewTxtDlg*>(modal)->shown_text();
            modal->close();
        });
        // What the view reports for a double click on the row.
        emit view->doubleClicked(window.model(CKorvanDlg::tab_pk7)->index(0));
        QVERIFY(shown.endsWith(QStringLiteral("log line")));
        // Still one row: opening the viewer twice neither adds nor removes list rows.
        QCOMPARE(window.model(CKorvanDlg::tab_pk7)->rowCount(), 1);
    }
};

// Returns what QTest::qExec reports, zero when every test function passed; main adds these results
// up.
int run_viewer_tests(int argc, char** argv) {
    ViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace korvan::window::test

#include "viewer_test.moc"
