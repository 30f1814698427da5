// CViewTxtDlg: one journal record in full (single mode), or the records a
// list search found, walked occurrence by occurrence (search-results mode).
// The check box shows the journal's "<0d><0a>" as line breaks. Modal, UI
// thread only.
#pragma once

#include <QDialog>
#include <QFont>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace korvan::window {

struct ViewerRecord {
    std::string text;  // Windows-1251, as the list shows it
    std::int32_t kind = 0;
};

class CViewTxtDlg : public QDialog {
    Q_OBJECT

  public:
    // Single mode: one record.
    CViewTxtDlg(ViewerRecord record, const QFont& font, QWidget* parent = nullptr);

    QPlainTextEdit* edit() const { return edit_; }
    QCheckBox* line_break_box() const { return line_breaks_; }
    int shown_record() const { return current_; }

    // The text the edit shows now (with line breaks as "\n").
    QString shown_text() const;

    // F3 / F7.
    void search();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void show_record(int index, bool initial);

    std::vector<ViewerRecord> records_;
    int current_ = 0;
    // The record as searched: Windows-1251, CR LF where the box shows breaks.
    std::string searched_;

    QPlainTextEdit* edit_;
    QCheckBox* line_breaks_;
    QPushButton* ok_;

  private:
    void on_line_breaks_toggled();
};

// The journal's rendering of CR LF replaced by real CR LF.
std::string with_line_breaks(const std::string& text);

// Selects [from, to) of `text` (positions in a string where CR LF is two
// characters) in `edit`, whose document counts CR LF as one.
void select_in_edit(QPlainTextEdit* edit, const std::string& text, std::size_t from,
                    std::size_t to);

}  // namespace korvan::window
