// CEnterDlg: asks for one line of text, a command to send or a search text,
// with an optional "ignore case" box. Modal, UI thread only.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace korvan::window {

class CEnterDlg : public QDialog {
    Q_OBJECT

  public:
    CEnterDlg(const QString& caption, const QString& initial_text, bool show_case_box,
              QWidget* parent = nullptr);

    // Valid after the dialog was accepted.
    QString text() const { return text_; }
    bool ignore_case() const { return ignore_case_; }

    QLineEdit* edit() const { return edit_; }
    QCheckBox* case_box() const { return case_box_; }

  private:
    void on_ok();

    QLineEdit* edit_;
    QCheckBox* case_box_;
    QString text_;
    bool ignore_case_ = false;
};

// The outcome of asking: `accepted` with the text and the case flag.
struct EnteredLine {
    bool accepted = false;
    QString text;
    bool ignore_case = false;
};

EnteredLine ask_line(QWidget* parent, const QString& caption, const QString& initial_text,
                     bool show_case_box);

}  // namespace korvan::window
