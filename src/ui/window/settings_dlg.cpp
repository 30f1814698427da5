/*
 * Builds the settings dialog. The long-wait box writes the shared idle_timeout the moment it is
 * clicked, while the font button only records a chosen font for the caller to read after the
 * dialog closes. The font is asked for through chooser_, which defaults to a modal QFontDialog and
 * can be replaced with set_font_chooser.
 */
#include "ui/window/settings_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/flags.h"
#include "ui/window/modal.h"

namespace korvan::window {

CSettingsDlg::CSettingsDlg(const QFont& font, int short_wait, QWidget* parent)
    : QDialog(parent),
      long_wait_(new QCheckBox(
          QStringLiteral("Не завершать соединение, при потере связи с Web-приложением"), this)),
      font_button_(new QPushButton(QStringLiteral("Настроить шрифт окна отладки"), this)),
      font_(font) {
    setWindowTitle(QStringLiteral("Настройки"));
    chooser_ = [](QWidget* owner, QFont& chosen) {
        QFontDialog dialog(chosen, owner);
        if (exec_modal(dialog) != QDialog::Accepted) {
            return false;
        }
        chosen = dialog.selectedFont();
        return true;
    };
    // The box starts ticked whenever the current timeout differs from short_wait, not only when it
    // equals kLongIdleTimeout.
    long_wait_->setChecked(idle_timeout.load() != short_wait);
    // Takes effect at once and stays, however the dialog is closed; the server
    // reads it before its next wait for a connection.
    connect(long_wait_, &QCheckBox::clicked, this,
            [short_wait](bool checked) { idle_timeout = checked ? kLongIdleTimeout : short_wait; });
    connect(font_button_, &QPushButton::clicked, this, &CSettingsDlg::choose_font);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(long_wait_);
    layout->addWidget(font_button_, 0, Qt::AlignLeft);
    layout->addWidget(buttons);
}

void CSettingsDlg::choose_font() {
    // The chooser edits a copy, so a cancelled choice leaves font_ and font_chosen_ unchanged.
    QFont chosen = font_;
    if (chooser_(this, chosen)) {
        font_ = chosen;
        font_chosen_ = true;
    }
}

}  // namespace korvan::window
