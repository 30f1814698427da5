// The debug window as the program's main loop: Qt's application on the main
// thread, the window created hidden with its tray icon (or minimised where
// the desktop has no tray), running until the window ends on exit or stop_flag.
#pragma once

#include <string>

class QCoreApplication;
class QLocale;
class QTranslator;

namespace korvan::window {

class CKorvanDlg;

enum class Display {
    none,         // no display named: the program runs without a window
    reachable,    // the window can open on it
    unreachable,  // one is named but cannot be opened (a stale ssh -X, a foreign X
                  // session): Qt would abort the whole program, so it runs without
};

// Which display Qt would open, tried before the Qt application exists:
// an X display (DISPLAY) by connecting to it as Qt will, with its
// authorisation; a Wayland socket; a Qt platform named by QT_QPA_PLATFORM
// (offscreen, for instance) is taken as given. For `unreachable`, `why`
// holds the message for standard error.
Display check_display(std::string& why);

// Loads Qt's own translations (stock dialogs and buttons) for `locale`'s
// languages, else Russian, the language of the window, and installs them;
// returns the translator (owned by `app`), or nullptr when none is installed
// on this machine.
QTranslator* install_qt_translations(QCoreApplication& app, const QLocale& locale);

// Runs the application's event loop until `window` ends; its exit status.
int exec_window(CKorvanDlg& window);

// Creates the application and the window and runs them until the window ends.
// Call on the main thread after the worker threads have started.
int run_window(int& argc, char** argv);

}  // namespace korvan::window
