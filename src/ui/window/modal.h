// Every dialog of the debug window runs through exec_modal: modal to its
// parent window only, never to the whole application. An application-modal
// dialog would also block the tray icon's own window, so the tray menu (and
// its "Выход") could not open while a dialog is up. A dialog without a parent
// (opened from the tray while the console is hidden) blocks nothing.
#pragma once

#include <QDialog>

namespace korvan::window {

inline int exec_modal(QDialog& dialog) {
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

}  // namespace korvan::window
