/*
 * Builds and runs the one-line input dialog. The constructor lays out an edit preset with the
 * initial text, an optional case box and OK/Cancel; on_ok copies the results before accepting;
 * ask_line runs the dialog modally and packs the outcome.
 */
#include "ui/window/enter_dlg.h"
#include "ui/window/modal.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvan::window {

CEnterDlg::CEnterDlg(const QString& caption, const QString& initial_text, bool show_case_box,
                     QWidget* parent)
    : QDialog(parent),
      edit_(new QLineEdit(initial_text, this)),
      case_box_(new QCheckBox(QStringLiteral("Не учитывать регистр символов"), this)) {
    setWindowTitle(caption);
    case_box_->setVisible(show_case_box);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnterDlg::on_ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(case_box_);
    layout->addWidget(buttons);
    // The initial text starts selected, so typing replaces it.
    edit_->selectAll();
    setMinimumWidth(420);
}

void CEnterDlg::on_ok() {
    text_ = edit_->text();
    // A hidden box counts as unticked even if it is checked.
    ignore_case_ = !case_box_->isHidden() && case_box_->isChecked();
    accept();
}

EnteredLine ask_line(QWidget* parent, const QString& caption, const QString& initial_text,
                     bool show_case_box) {
    CEnterDlg dialog(caption, initial_text, show_case_box, parent);
    EnteredLine line;
    // On Cancel the line stays unaccepted, with empty text and false.
    if (exec_modal(dialog) == QDialog::Accepted) {
        line.accepted = true;
        line.text = dialog.text();
        line.ignore_case = dialog.ignore_case();
    }
    return line;
}

}  // namespace korvan::window
