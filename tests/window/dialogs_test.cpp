// Settings, About and the line dialog.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include "core/flags.h"
#include "ui/about_text.h"
#include "ui/window/about_dlg.h"
#include "ui/window/enter_dlg.h"
#include "ui/window/korvan_dlg.h"
#include "ui/window/settings_dlg.h"
#include "ui/window/window_app.h"
#include "window/window_test_support.h"

namespace korvan::window::test {

// Qt Test object: each private slot is a test, init and cleanup run around every one, and a slot
// ending in _data supplies the rows for the slot of the same name.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    // reset_program_state runs before and after each test, so globals such as idle_timeout start
    // from their defaults whatever the previous test did.
    void init() { reset_program_state(); }
    void cleanup() { reset_program_state(); }

    void long_wait_box_sets_idle_timeout_at_once_and_keeps_it() {
        CKorvanDlg window(CKorvanDlg::Tray::available);
        // on_next_modal registers the handler before open_settings, because the handler runs while
        // the settings dialog is shown as a modal.
        on_next_modal([](QWidget* modal) {
            auto* settings = qobject_cast<CSettingsDlg*>(modal);
            QVERIFY(settings != nullptr);
            QCOMPARE(settings->windowTitle(), QStringLiteral("Настройки"));
            QVERIFY(!settings->long_wait_box()->isChecked());
            settings->long_wait_box()->click();
            // The timeout changes on the click itself, before the dialog closes.
            QCOMPARE(idle_timeout.load(), kLongIdleTimeout);
            settings->reject();  // the title bar's close button
        });
        window.open_settings();
        // Rejecting the dialog does not undo the change made by the click.
        QCOMPARE(idle_timeout.load(), kLongIdleTimeout);

        // The second round sees the box ticked from the current timeout, and unticking it brings
        // back kDefaultIdleTimeout.
        on_next_modal([](QWidget* modal) {
            auto* settings = qobject_cast<CSettingsDlg*>(modal);
            QVERIFY(settings->long_wait_box()->isChecked());
            settings->long_wait_box()->click();
            settings->reject();
        });
        window.open_settings();
        QCOMPARE(idle_timeout.load(), kDefaultIdleTimeout);
    }

    void chosen_font_applies_to_lists_tree_and_files_text() {
        CKorvanDlg window(CKorvanDlg::Tray::available);
        QFont chosen = window.console_font();
        // Five points larger makes the chosen font differ from the current one, so the comparisons
        // below cannot pass by default.
        chosen.setPointSize(chosen.pointSize() + 5);
        on_next_modal([chosen](QWidget* modal) {
            auto* settings = qobject_cast<CSettingsDlg*>(modal);
            // The chooser is replaced by a stub that returns true with the chosen font, so no
            // system font dialog opens.
            settings->set_font_chooser([chosen](QWidget*, QFont& font) {
                font = chosen;
                return true;
            });
            settings->font_button()->click();
            settings->accept();
        });
        window.open_settings();
        QCOMPARE(window.list(CKorvanDlg::tab_pk7)->font(), chosen);
        QCOMPARE(window.list(CKorvanDlg::tab_json_errors)->font(), chosen);
        QCOMPARE(window.tree()->font(), chosen);
        QCOMPARE(window.files_edit()->font(), chosen);

        // A chooser returning false leaves the font unchanged even though the settings dialog is
        // accepted.
        QFont before = window.console_font();
        on_next_modal([](QWidget* modal) {
            auto* settings = qobject_cast<CSettingsDlg*>(modal);
            settings->set_font_chooser([](QWidget*, QFont&) { return false; });  // cancelled
            settings->font_button()->click();
            settings->accept();
        });
        window.open_settings();
        QCOMPARE(window.console_font(), before);
    }

    // Rows: whether the notes file could be read, its text, and the expected about text; every
    // expected text starts with the same core heading.
    void about_text_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral(
            "Ядро конфигуратора:\nKorvan версия 5.2.38\n\n"
            "Web-приложение:\n");
        // An unreadable file leaves only the heading.
        QTest::newRow("no file") << false << QString() << head;
        QTest::newRow("no Copyright line") << true << QStringLiteral("1.0\n- first\n") << head;
        QTest::newRow("heading through the Copyright line")
            << true
            << QStringLiteral(
                   "Web-приложение 1.4.0\r\nCopyright (c) 2026 ООО Марнел\r\n\r\n"
                   "1.4.0\r\n- new\r\n")
            << head + QStringLiteral("Web-приложение 1.4.0\nCopyright (c) 2026 ООО Марнел\n");
        QTest::newRow("Copyright too far down")
            << true << QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nCopyright\n") << head;
    }

    void about_text() {
        QFETCH(bool, readable);
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        // An empty optional stands for a file that could not be read, which is distinct from a
        // readable empty text.
        std::optional<std::string> whatsnew;
        if (readable) {
            whatsnew = notes.toStdString();
        }
        QCOMPARE(QString::fromStdString(korvan::about_text(whatsnew)), expected);
    }

    // The help button opens a modal information box; its start, a paragraph break inside, its end
    // and the number of breaks are checked.
    void about_dialog_shows_the_text_and_the_help() {
        CAboutDlg about(QStringLiteral("Ядро конфигуратора:\nKorvan версия 5.2.38\n"));
        QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
        QVERIFY(about.text_label()->text().contains(QStringLiteral("Korvan версия 5.2.38")));
        QString help_caption;
        QString help_text;
        on_next_modal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            help_caption = box->windowTitle();
            help_text = box->text();
            QCOMPARE(box->icon(), QMessageBox::Information);
            box->accept();
        });
        about.help_button()->click();
        QCOMPARE(help_caption, QStringLiteral("Справка"));
        QVERIFY(help_text.startsWith(
            QStringLiteral(" Эта программа предназначена для управления Web-приложением")));
        QVERIFY(help_text.contains(QStringLiteral("внутренних структур данных программы.\n\n")));
        QVERIFY(help_text.endsWith(QStringLiteral("нажатию кнопки F3 или F7.\n\n")));
        // count() counts non-overlapping "\n\n", so the help has exactly four paragraph breaks,
        // the trailing one included.
        QCOMPARE(help_text.count(QStringLiteral("\n\n")), 4);
    }

    // Qt's stock dialogs and buttons speak the system's language, else
    // Russian like the window.
    void stock_dialog_texts_are_translated_data() {
        // Rows: locale name, then the expected Qt text for the Cancel button and for the file
        // dialog's folder label.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("look_in");
        QTest::newRow("russian") << "ru_RU" << QStringLiteral("Отмена")
                                 << QStringLiteral("Перейти к:");
        QTest::newRow("german") << "de_DE" << QStringLiteral("Abbrechen")
                                << QStringLiteral("Suchen in:");
        QTest::newRow("english") << "en_US" << QStringLiteral("Cancel")
                                 << QStringLiteral("Look in:");
        // A system without a language (LANG=C): Russian, as the window.
        QTest::newRow("no language")
            << "C" << QStringLiteral("Отмена") << QStringLiteral("Перейти к:");
    }

    void stock_dialog_texts_are_translated() {
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        QFETCH(QString, look_in);
        // A null translator means Qt's translation files were not found; the test fails with a
        // hint naming the package instead of comparing untranslated text.
        QTranslator* translator = install_qt_translations(*qApp, QLocale(locale));
        QVERIFY2(translator != nullptr,
                 "Qt's translations are not installed (qt6-translations-l10n)");
        // The strings are looked up in the contexts Qt's own widgets use, so the result shows what
        // those widgets would display.
        const QString button = QCoreApplication::translate("QPlatformTheme", "Cancel");
        const QString label = QCoreApplication::translate("QFileDialog", "Look in:");
        // The translator is removed and deleted before the comparisons, since a failing QCOMPARE
        // returns at once and would leave it installed for later tests.
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QCOMPARE(button, cancel);
        QCOMPARE(label, look_in);
    }

    void line_dialog_returns_text_and_case_flag() {
        // The third argument true shows the case box; it starts unticked.
        CEnterDlg dialog(QStringLiteral("Введите строку поиска"), QStringLiteral("old"), true);
        dialog.show();
        QCOMPARE(dialog.edit()->text(), QStringLiteral("old"));
        QVERIFY(!dialog.case_box()->isChecked());
        dialog.edit()->setText(QStringLiteral("t0"));
        dialog.case_box()->setChecked(true);
        // Return in the edit accepts the dialog.
        QTest::keyClick(dialog.edit(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.text(), QStringLiteral("t0"));
        // ignore_case reports the ticked case box.
        QVERIFY(dialog.ignore_case());

        // With false the case box is hidden; Escape rejects and the empty starting text is
        // returned unchanged.
        CEnterDlg hidden_box(QStringLiteral("Введите команду"), QString(), false);
        hidden_box.show();
        QVERIFY(!hidden_box.case_box()->isVisible());
        QTest::keyClick(hidden_box.edit(), Qt::Key_Escape);
        QCOMPARE(hidden_box.result(), int(QDialog::Rejected));
        QVERIFY(hidden_box.text().isEmpty());
    }
};

// Runs this suite with the program's command line, so QTest options such as choosing one test
// function apply.
int run_dialog_tests(int argc, char** argv) {
    DialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace korvan::window::test

#include "dialogs_test.moc"
