// CSettingsDlg: the core's one run-time setting (the long wait for the web
// application) and the choice of the debug window's font. Nothing is stored on
// disk. Modal, UI thread only.
#pragma once

#include <QDialog>
#include <QFont>
#include <functional>

class QCheckBox;
class QPushButton;

namespace korvan::window {

class CSettingsDlg : public QDialog {
    Q_OBJECT

  public:
    // Asks for a font from `initial`; false when the user cancels.
    using FontChooser = std::function<bool(QWidget* parent, QFont& font)>;

    // `short_wait`: idle_timeout while the box is unticked (the value the
    // program started with, 15 s unless --idle-timeout said otherwise).
    CSettingsDlg(const QFont& font, int short_wait, QWidget* parent = nullptr);

    // The font the user chose; valid when font_chosen().
    QFont font() const { return font_; }
    bool font_chosen() const { return font_chosen_; }

    void set_font_chooser(FontChooser chooser) { chooser_ = std::move(chooser); }

    QCheckBox* long_wait_box() const { return long_wait_; }
    QPushButton* font_button() const { return font_button_; }

  private:
    void choose_font();

    QCheckBox* long_wait_;
    QPushButton* font_button_;
    QFont font_;
    bool font_chosen_ = false;
    FontChooser chooser_;
};

}  // namespace korvan::window
