#include "ui/window/record_viewer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/window/icons.h"
#include "ui/window/search_prompts.h"
#include "ui/window/text_codec.h"

namespace korvan::window {

CViewTxtDlg::CViewTxtDlg(RecordViewer viewer, SearchMemory& memory, const QFont& font,
                         QWidget* parent)
    : QDialog(parent),
      viewer_(std::move(viewer)),
      memory_(memory),
      edit_(new QPlainTextEdit(this)),
      line_breaks_(
          new QCheckBox(QStringLiteral("Символы 0D 0A отображать как перенос строки"), this)),
      ok_(new QPushButton(QStringLiteral("ОК"), this)) {
    setWindowTitle(QStringLiteral("Просмотр"));
    setSizeGripEnabled(true);
    edit_->setReadOnly(true);
    edit_->setFont(font);
    ok_->setFixedSize(90, 30);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(line_breaks_, &QCheckBox::clicked, this,
            [this](bool ticked) { apply(viewer_.set_line_breaks(ticked)); });
    // F3 and F7 search whichever control has the focus.
    for (QWidget* control : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(line_breaks_),
                             static_cast<QWidget*>(ok_)}) {
        control->installEventFilter(this);
    }

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 5, 16, 10);
    layout->addWidget(edit_, 0, 0, 1, 3);
    layout->addWidget(line_breaks_, 1, 0);
    layout->setColumnStretch(1, 1);
    layout->addWidget(ok_, 1, 2);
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
    if (viewer_.empty()) {
        return;
    }
    setWindowTitle(from_cp1251(viewer_.caption()));
    setWindowIcon(list_icon(viewer_.icon_image()));
    line_breaks_->setChecked(viewer_.line_breaks());
    edit_->setPlainText(from_cp1251(viewer_.shown_text()));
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
    apply(viewer_.press());
}

void CViewTxtDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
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
