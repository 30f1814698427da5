#include "ui/window/record_viewer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/record_kinds.h"
#include "ui/window/icons.h"
#include "ui/window/text_codec.h"

namespace korvan::window {

std::string with_line_breaks(const std::string& text) {
    static constexpr std::string_view kRendered = "<0d><0a>";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(kRendered); at != std::string::npos;
         at = text.find(kRendered, from)) {
        out.append(text, from, at - from);
        out += "\r\n";
        from = at + kRendered.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

namespace {

// The edit's document counts CR LF as one block break.
int document_position(const std::string& text, std::size_t pos) {
    std::size_t crlf = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos && at < pos;
         at = text.find("\r\n", at + 2)) {
        ++crlf;
    }
    return static_cast<int>(pos - crlf);
}

}  // namespace

void select_in_edit(QPlainTextEdit* edit, const std::string& text, std::size_t from,
                    std::size_t to) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(document_position(text, from));
    cursor.setPosition(document_position(text, to), QTextCursor::KeepAnchor);
    edit->setFocus();
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

CViewTxtDlg::CViewTxtDlg(ViewerRecord record, const QFont& font, QWidget* parent)
    : QDialog(parent),
      edit_(new QPlainTextEdit(this)),
      line_breaks_(
          new QCheckBox(QStringLiteral("Символы 0D 0A отображать как перенос строки"), this)),
      ok_(new QPushButton(QStringLiteral("ОК"), this)) {
    records_.push_back(std::move(record));
    setWindowTitle(QStringLiteral("Просмотр"));
    setSizeGripEnabled(true);
    edit_->setReadOnly(true);
    edit_->setFont(font);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // F3 and F7 search whichever control has the focus.
    for (QWidget* control : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(line_breaks_),
                             static_cast<QWidget*>(ok_)}) {
        control->installEventFilter(this);
    }
    ok_->setFixedSize(90, 30);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(line_breaks_, &QCheckBox::toggled, this, &CViewTxtDlg::on_line_breaks_toggled);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 5, 16, 10);
    layout->addWidget(edit_, 0, 0, 1, 3);
    layout->addWidget(line_breaks_, 1, 0);
    layout->setColumnStretch(1, 1);
    layout->addWidget(ok_, 1, 2);
    resize(900, 520);
    show_record(0, true);
}

QString CViewTxtDlg::shown_text() const {
    return edit_->toPlainText();
}

void CViewTxtDlg::show_record(int index, bool initial) {
    current_ = index;
    const ViewerRecord& record = records_[static_cast<std::size_t>(index)];
    setWindowTitle(QString::fromStdString(viewer_title(record.text, record.kind)));
    setWindowIcon(list_icon(viewer_image(record.kind)));
    if (initial && shows_line_breaks_first(record.kind)) {
        const QSignalBlocker quiet(line_breaks_);
        line_breaks_->setChecked(true);
    }
    searched_ = line_breaks_->isChecked() ? with_line_breaks(record.text) : record.text;
    edit_->setPlainText(from_cp1251(searched_));
}

void CViewTxtDlg::on_line_breaks_toggled() {
    show_record(current_, false);
}

void CViewTxtDlg::search() {}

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
