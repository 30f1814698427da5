// Helpers of the window tests: a clean process-wide state for each test, and
// answering a modal dialog once it has opened.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace korvan::window::test {

// Flags, journals, switches and the command queue as at program start.
void reset_program_state();

// Calls `act` with the next modal dialog other than `other_than` as soon as it
// is open (polling the event loop, so it works for dialogs opened by exec()).
// Deleting the returned timer gives up waiting.
QTimer* on_next_modal(std::function<void(QWidget*)> act, QWidget* other_than = nullptr);

// Each test object of the program.
int run_korvan_dlg_tests(int argc, char** argv);
int run_dialog_tests(int argc, char** argv);
int run_viewer_tests(int argc, char** argv);
int run_search_tests(int argc, char** argv);
int run_tray_exit_tests(int argc, char** argv);

// The program run by the tray test in a process of its own.
bool is_tray_exit_scenario(int argc, char** argv);
int run_tray_exit_scenario(int argc, char** argv);

}  // namespace korvan::window::test
