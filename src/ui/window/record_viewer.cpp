/*
 * Implements the viewer dialog as a thin renderer over RecordViewer. Each user action (the first
 * show, F3/F7, the line-break box) asks the viewer for a ViewerStep, and apply() carries it out:
 * it redraws the record, clears or sets the selection, prompts for search text and reports a
 * message. An accepted prompt sends the entered text back to the viewer and applies the step it
 * returns in turn. The text edit and the hex edit share one layout cell, and show_hex keeps only
 * one of them visible.
 */
#include "ui/window/record_viewer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/hex_view.h"
#include "ui/window/icons.h"
#include "ui/window/search_prompts.h"
#include "ui/window/text_codec.h"

namespace korvan::window {

// posted is moved in and kept for the life of the dialog; it is indexed by the viewer's
// record_index, so it must list the same records in the same order.
CViewTxtDlg::CViewTxtDlg(RecordViewer viewer, SearchMemory& memory, const QFont& font,
                         QWidget* parent, std::vector<DebugRecord> posted)
    : QDialog(parent),
      viewer_(std::move(viewer)),
      memory_(memory),
      edit_(new QPlainTextEdit(this)),
      line_breaks_(
          new QCheckBox(QStringLiteral("Символы 0D 0A отображать как перенос строки"), this)),
      posted_(std::move(posted)),
      hex_edit_(new QPlainTextEdit(this)),
      hex_box_(new QCheckBox(QStringLiteral("Байты (HEX)"), this)),
      ok_(new QPushButton(QStringLiteral("ОК"), this)) {
    setWindowTitle(QStringLiteral("Просмотр"));
    setSizeGripEnabled(true);
    edit_->setReadOnly(true);
    edit_->setFont(font);
    hex_edit_->setReadOnly(true);
    hex_edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    hex_edit_->setFont(font);
    hex_edit_->setVisible(false);
    // With no posted records there are no bytes to dump, so the hex box stays hidden and the text
    // edit is the only view.
    hex_box_->setVisible(!posted_.empty());
    hex_box_->setToolTip(
        QStringLiteral("Смещение, шестнадцатеричные байты и текст: так видно, был ли это байт "
                       "0D или текст \"<0d>\""));
    connect(hex_box_, &QCheckBox::toggled, this, &CViewTxtDlg::show_hex);
    ok_->setFixedSize(90, 30);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(line_breaks_, &QCheckBox::clicked, this,
            [this](bool ticked) { apply(viewer_.set_line_breaks(ticked)); });
    // F3 and F7 search whichever control has the focus.
    for (QWidget* control : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(line_breaks_),
                             static_cast<QWidget*>(hex_edit_), static_cast<QWidget*>(hex_box_),
                             static_cast<QWidget*>(ok_)}) {
        control->installEventFilter(this);
    }

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 5, 16, 10);
    // Both edits fill the same cell across all four columns; show_hex decides which one is
    // visible.
    layout->addWidget(edit_, 0, 0, 1, 4);
    layout->addWidget(hex_edit_, 0, 0, 1, 4);
    layout->addWidget(line_breaks_, 1, 0);
    layout->addWidget(hex_box_, 1, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(ok_, 1, 3);
    resize(900, 520);
    render();
}

QString CViewTxtDlg::shown_text() const {
    return edit_->toPlainText();
}

QString CViewTxtDlg::selected_text() const {
    return edit_->textCursor().selectedText();
}

void CViewTxtDlg::render() {
    // An empty viewer has no record, so the dialog keeps its default title and empty text.
    if (viewer_.empty()) {
        return;
    }
    setWindowTitle(from_cp1251(viewer_.caption()));
    setWindowIcon(list_icon(viewer_.icon_image()));
    line_breaks_->setChecked(viewer_.line_breaks());
    edit_->setPlainText(from_cp1251(viewer_.shown_text()));
    // An index past the end of posted_ leaves the previous hex text in place.
    if (viewer_.record_index() < posted_.size()) {
        hex_edit_->setPlainText(QString::fromStdString(hex_dump(posted_[viewer_.record_index()])));
    }
}

void CViewTxtDlg::show_hex(bool shown) {
    hex_edit_->setVisible(shown);
    edit_->setVisible(!shown);
    // Line breaks only change the text view, so the box is disabled while the bytes are shown.
    line_breaks_->setEnabled(!shown);
}

void CViewTxtDlg::apply(const ViewerStep& step) {
    if (step.show_record) {
        render();
    }
    if (step.clear_selection) {
        QTextCursor cursor = edit_->textCursor();
        cursor.clearSelection();
        edit_->setTextCursor(cursor);
    }
    std::string text;
    bool ignore_case = false;
    // When the step asks for the prompt and it is accepted, the viewer's answer replaces the rest
    // of this step: the nested apply selects and reports, and this call returns without using
    // step.select or step.message.
    if (ask_search_text(this, memory_, step.dialog, text, ignore_case)) {
        apply(viewer_.entered(memory_, text, ignore_case));
        return;
    }
    if (step.select) {
        select_in_edit(edit_, viewer_.shown_text(), step.begin, step.end);
    }
    show_search_message(this, step.message);
}

void CViewTxtDlg::search() {
    // The search selects in the text, so the text comes back first.
    hex_box_->setChecked(false);
    apply(viewer_.press());
}

void CViewTxtDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // opened_ limits the deferred open step to the first show, so showing the dialog again does
    // not select again.
    if (!opened_) {
        opened_ = true;
        // Search results select their first match once the viewer is visible.
        QTimer::singleShot(0, this, [this] { apply(viewer_.open()); });
    }
}

bool CViewTxtDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F3 || key == Qt::Key_F7) {
            search();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace korvan::window
