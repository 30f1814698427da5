/*
 * Starts the Qt side of the program. check_display probes the display Qt would pick before any
 * QApplication exists, so an unreachable one can be reported instead of letting Qt abort.
 * run_window then creates the application, installs Qt's translations, builds the main window with
 * or without a tray and runs the loop through exec_window. The loop ends only through the window's
 * ended signal, because closing the last window does not quit.
 */
#include "ui/window/window_app.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <cstdlib>
#include <cstring>

#include "ui/window/icons.h"
#include "ui/window/korvan_dlg.h"

namespace korvan::window {
namespace {

// An unset variable and an empty one both give an empty string.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Maps xcb's connection error codes to the reason added to the message; codes not listed here,
// such as a plain connection failure, get the default text.
const char* xcb_failure(int error) {
    switch (error) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name is not valid";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the screen does not exist";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "the display server refused the connection";
        default:
            return "no display server answers there, or it refused this user";
    }
}

// Connects as Qt's X platform will (same library, same authorisation), then
// lets go.
bool x_display_opens(const std::string& name, std::string& why) {
    // xcb_connect returns a connection object even when it fails, so the error is read from that
    // object and the object is disconnected in every case.
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0) {
        why = "the display \"" + name + "\" cannot be opened: " + xcb_failure(error);
        return false;
    }
    return true;
}

bool wayland_socket_opens(const std::string& name, std::string& why) {
    std::string path = name;
    // A relative or empty name is looked up under XDG_RUNTIME_DIR; for example, "wayland-0"
    // becomes "$XDG_RUNTIME_DIR/wayland-0".
    if (path.empty() || path.front() != '/') {
        path = variable("XDG_RUNTIME_DIR") + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool opened = false;
    // A path that does not fit sun_path with its terminating zero counts as not opened.
    if (path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_fd >= 0) {
            opened = ::connect(socket_fd, reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) == 0;
            ::close(socket_fd);
        }
    }
    if (!opened) {
        why = "the Wayland display \"" + name + "\" cannot be opened";
    }
    return opened;
}

}  // namespace

Display check_display(std::string& why) {
    const std::string platform = variable("QT_QPA_PLATFORM");
    const std::string x_name = variable("DISPLAY");
    const std::string wayland_name = variable("WAYLAND_DISPLAY");
    Display found = Display::none;
    // A platform that starts with neither xcb nor wayland is reported reachable without a probe.
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
        return Display::reachable;  // offscreen, vnc...: nothing to connect to first
    }
    const bool wants_x = platform.rfind("xcb", 0) == 0 || (platform.empty() && !x_name.empty());
    if (wants_x) {
        if (x_display_opens(x_name, why)) {
            return Display::reachable;
        }
        found = Display::unreachable;
    }
    const bool wants_wayland =
        platform.rfind("wayland", 0) == 0 || (platform.empty() && !wayland_name.empty());
    // Wayland is tried only when no X probe was made, so a failed X probe stays unreachable. With
    // no platform set and both DISPLAY and WAYLAND_DISPLAY set, only X is probed.
    if (wants_wayland && found == Display::none) {
        if (wayland_socket_opens(wayland_name, why)) {
            return Display::reachable;
        }
        found = Display::unreachable;
    }
    // When nothing was wanted, found stays none and why is left as it was.
    if (found == Display::unreachable) {
        why += "; running without the window, as with --headless";
    }
    return found;
}

QTranslator* install_qt_translations(QCoreApplication& app, const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    // The given locale is tried first, then Russian; the translator is parented to app, and it is
    // deleted here only when neither loads.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
        return translator;
    }
    delete translator;
    return nullptr;
}

int exec_window(CKorvanDlg& window) {
    // Queued, so the quit runs from the event loop after the handlers of ended have returned.
    QObject::connect(&window, &CKorvanDlg::ended, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!window.has_tray()) {
        window.showMinimized();
    }
    return QApplication::exec();
}

int run_window(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvan"));
    QApplication::setWindowIcon(app_icon());
    install_qt_translations(app, QLocale::system());
    // The window hides to the tray; only exit or stop_flag end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const CKorvanDlg::Tray tray = QSystemTrayIcon::isSystemTrayAvailable()
                                      ? CKorvanDlg::Tray::available
                                      : CKorvanDlg::Tray::absent;
    CKorvanDlg window(tray);
    return exec_window(window);
}

}  // namespace korvan::window
