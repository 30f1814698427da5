// CAboutDlg: the version of the core and of the web application, the
// application icon, and a help message. Modal, UI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvan::window {

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    CAboutDlg(const QString& text, QWidget* parent = nullptr);

    QLabel* text_label() const { return text_; }
    QPushButton* help_button() const { return help_; }

  private:
    QLabel* text_;
    QPushButton* help_;
};

// The about text with js/whatsnew.txt read from the working folder.
QString read_about_text();

}  // namespace korvan::window
