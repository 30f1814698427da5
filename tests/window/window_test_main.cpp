// The window tests on Qt's offscreen platform: no display is needed.
#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "core/flags.h"
#include "link/packet_queue.h"
#include "ui/filter_boxes.h"
#include "ui/journal.h"
#include "window/window_test_support.h"

namespace korvan::window::test {

void reset_program_state() {
    stop_flag = false;
    console_shown = false;
    file_capture = false;
    idle_timeout = kDefaultIdleTimeout;
    command_queue.clear();
    apply_switches(FilterState{});
    // Each journal goes on and then off, leaving it empty and off whatever the previous test did
    // with it.
    for (debug_msg* journal :
         {static_cast<debug_msg*>(&pk7_journal), static_cast<debug_msg*>(&json_journal),
          &pk7_error_journal, &json_error_journal}) {
        journal->set_enabled(true);  // empties it
        journal->set_enabled(false);
    }
}

QTimer* on_next_modal(std::function<void(QWidget*)> act, QWidget* other_than) {
    auto* poll = new QTimer(qApp);  // freed with the application if no dialog ever opens
    poll->setInterval(5);
    // The timer checks every 5 ms; it is stopped before act runs, so an act that enters a modal
    // loop of its own is not called again, and deleteLater is used because the timer is still
    // inside its own timeout slot.
    QObject::connect(poll, &QTimer::timeout, [poll, other_than, act = std::move(act)] {
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal != other_than && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
    return poll;
}

}  // namespace korvan::window::test

int main(int argc, char** argv) {
    // The tray scenario is checked before any QApplication exists, since it runs as a process of
    // its own.
    if (korvan::window::test::is_tray_exit_scenario(argc, argv)) {
        return korvan::window::test::run_tray_exit_scenario(argc, argv);
    }
    // Offscreen only when the caller has not already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Closing a test's last window must not end the application before the remaining test objects
    // have run.
    QApplication::setQuitOnLastWindowClosed(false);
    using namespace korvan::window::test;
    // Any nonzero result from a runner makes the sum nonzero and the program ends with
    // EXIT_FAILURE.
    int failed = 0;
    failed += run_korvan_dlg_tests(argc, argv);
    failed += run_dialog_tests(argc, argv);
    failed += run_viewer_tests(argc, argv);
    failed += run_search_tests(argc, argv);
    failed += run_tray_exit_tests(argc, argv);
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
