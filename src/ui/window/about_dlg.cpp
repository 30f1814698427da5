/*
 * Builds the about dialog from an already composed text, and reads that text. The dialog shows the
 * application icon beside a selectable label, with an OK button that accepts and a help button
 * that opens a modal message over it. read_about_text gathers js/whatsnew.txt from the working
 * folder and hands it to about_text.
 */
#include "ui/window/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/files.h"
#include "ui/about_text.h"
#include "ui/window/icons.h"
#include "ui/window/modal.h"

namespace korvan::window {

CAboutDlg::CAboutDlg(const QString& text, QWidget* parent)
    : QDialog(parent),
      text_(new QLabel(text, this)),
      help_(new QPushButton(QStringLiteral("Справка"), this)) {
    setWindowTitle(QStringLiteral("О программе"));
    auto* picture = new QLabel(this);
    picture->setPixmap(app_icon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(help_, QDialogButtonBox::HelpRole);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Help sits in the help role, which neither accepts nor rejects, so the about dialog stays
    // open beneath the message box.
    connect(help_, &QPushButton::clicked, this, [this] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Справка"),
                        QString::fromUtf8(about_help_text().data(),
                                          static_cast<qsizetype>(about_help_text().size())),
                        QMessageBox::Ok, this);
        exec_modal(box);
    });

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

QString read_about_text() {
    std::optional<std::string> notes;
    std::string content;
    // A file that cannot be read leaves notes as nullopt, so about_text gets no notes rather than
    // an empty string.
    if (read_whole_file("js/whatsnew.txt", content)) {
        notes = std::move(content);
    }
    return QString::fromStdString(about_text(notes));
}

}  // namespace korvan::window
