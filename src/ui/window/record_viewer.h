// CViewTxtDlg: the record viewer's dialog. What it shows and how its F3/F7
// search walks are decided by RecordViewer (single record, or the records a
// list search found); the dialog renders each step. Modal, UI thread only.
#pragma once

#include <QDialog>
#include <QFont>
#include <vector>

#include "ui/record_viewer.h"
#include "ui/text_search.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace korvan::window {

class CViewTxtDlg : public QDialog {
    Q_OBJECT

  public:
    // `memory` is the search text shared with the main window; it outlives
    // the dialog.
    // `posted` are the viewer's records as the journal gave them (same order),
    // for the hex view of their bytes; without them the hex box is hidden.
    CViewTxtDlg(RecordViewer viewer, SearchMemory& memory, const QFont& font,
                QWidget* parent = nullptr, std::vector<DebugRecord> posted = {});

    QPlainTextEdit* edit() const { return edit_; }
    QCheckBox* line_break_box() const { return line_breaks_; }
    QCheckBox* hex_box() const { return hex_box_; }
    QPlainTextEdit* hex_edit() const { return hex_edit_; }
    const RecordViewer& viewer() const { return viewer_; }
    QString shown_text() const;
    QString selected_text() const;

    // F3 / F7.
    void search();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply(const ViewerStep& step);
    void render();
    void show_hex(bool shown);

    RecordViewer viewer_;
    SearchMemory& memory_;
    bool opened_ = false;
    QPlainTextEdit* edit_;
    QCheckBox* line_breaks_;
    std::vector<DebugRecord> posted_;
    QPlainTextEdit* hex_edit_;
    QCheckBox* hex_box_;
    QPushButton* ok_;
};

}  // namespace korvan::window
