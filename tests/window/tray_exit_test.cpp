// "Выход" in the tray menu while a dialog is open. The test program starts
// itself again to run the window as the program does (exec_window), opens
// "О программе" from a timer, right-clicks the tray icon's window while that
// dialog runs, picks "Выход" in the menu that opened, and checks the exit
// status: an application-modal dialog would block the icon's window, so the
// menu would never open.
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "ui/window/korvan_dlg.h"
#include "ui/window/window_app.h"
#include "window/window_test_support.h"

namespace korvan::window::test {
namespace {

constexpr char kScenarioArgument[] = "--exit-from-tray-during-dialog";

// The tray icon's own window as the X11 tray shows it: a small top-level
// window that pops the tray's menu up on a right click.
class TrayIconWindow : public QWidget {
  public:
    explicit TrayIconWindow(QMenu* menu) : menu_(menu) { resize(24, 24); }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            menu_->popup(event->globalPosition().toPoint());
        }
    }

  private:
    QMenu* menu_;
};

QAction* action_named(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

[[noreturn]] void give_up(const char* why, int status) {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

bool is_tray_exit_scenario(int argc, char** argv) {
    return argc > 1 && std::string_view(argv[1]) == kScenarioArgument;
}

int run_tray_exit_scenario(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CKorvanDlg window(CKorvanDlg::Tray::available);
    QMenu* menu = window.tray_icon()->contextMenu();
    TrayIconWindow icon(menu);
    icon.show();
    // Only against a hang: nothing here waits on the clock otherwise.
    QTimer::singleShot(120'000, [] { give_up("the program did not end", 3); });
    QTimer::singleShot(0, &window, [&window] { window.open_about(); });
    on_next_modal([&icon, menu](QWidget*) {
        // Through the window system, as a real click: a blocked window drops it.
        QTest::mouseClick(icon.windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
        if (!menu->isVisible()) {
            give_up("the tray menu did not open while the dialog ran", 4);
        }
        QAction* exit = action_named(menu, QStringLiteral("Выход"));
        if (exit == nullptr) {
            give_up("the tray menu has no Выход", 5);
        }
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                          menu->actionGeometry(exit).center());
    });
    return exec_window(window);
}

class TrayExitTest : public QObject {
    Q_OBJECT

  private slots:
    void exit_from_the_tray_menu_while_a_dialog_runs() {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {QString(kScenarioArgument)});
        QVERIFY(program.waitForStarted());
        QVERIFY(program.waitForFinished(180'000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

int run_tray_exit_tests(int argc, char** argv) {
    TrayExitTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace korvan::window::test

#include "tray_exit_test.moc"
