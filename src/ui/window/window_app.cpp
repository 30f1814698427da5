#include "ui/window/window_app.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdlib>

#include "ui/window/icons.h"
#include "ui/window/korvan_dlg.h"

namespace korvan::window {
namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool display_available() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

void run_window(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvan"));
    QApplication::setWindowIcon(app_icon());
    // The window hides to the tray; only exit or stop_flag end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const CKorvanDlg::Tray tray = QSystemTrayIcon::isSystemTrayAvailable()
                                      ? CKorvanDlg::Tray::available
                                      : CKorvanDlg::Tray::absent;
    CKorvanDlg window(tray);
    QObject::connect(&window, &CKorvanDlg::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    if (tray == CKorvanDlg::Tray::absent) {
        window.showMinimized();
    }
    QApplication::exec();
}

}  // namespace korvan::window
