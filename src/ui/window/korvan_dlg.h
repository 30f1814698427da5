// CKorvanDlg: the debug window and the tray icon. It starts hidden (only the
// tray icon shows), is shown by the tray's "Отладка" and hidden again by its
// close button or Escape; while shown, its 500 ms timer moves the current
// tab's journal records into the lists. The timer also watches stop_flag and
// ends the window within one tick, shown or not.
//
// Where the desktop has no tray, the window starts minimised instead and
// carries the tray's actions in a menu of its own: restoring it shows the
// console, minimising or closing it hides the console.
//
// UI thread only. console_shown is written here alone; the journals are read
// through take_all and switched under their own locks.
#pragma once

#include <QFont>
#include <QWidget>
#include <array>

#include "ui/data_tree.h"
#include "ui/filter_boxes.h"
#include "ui/record_kinds.h"
#include "ui/text_search.h"
#include "ui/tree_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QTreeView;

namespace korvan::window {

class DataTreeModel;
class RecordListModel;

class CKorvanDlg : public QWidget {
    Q_OBJECT

  public:
    enum class Tray { available, absent };
    enum Tab { tab_pk7, tab_json, tab_pk7_errors, tab_json_errors, tab_files, tab_tree };
    static constexpr int timer_period_ms = 500;

    explicit CKorvanDlg(Tray tray, QWidget* parent = nullptr);
    ~CKorvanDlg() override;

    // The tray menu's commands.
    void show_console();   // "Отладка"
    void open_settings();  // "Настройки"
    void open_about();     // "О программе"
    void exit_program();   // "Выход"

    // Close button and Escape.
    void hide_console();
    // One tick of the 500 ms timer.
    void on_timer();
    // F3 / F7 on any control of the window.
    void search();

    // Buttons and list actions.
    void send_command();
    void clear_list();
    void open_viewer(int tab, int row);
    void copy_selection(int tab);
    bool save_list(int tab, const QString& path);
    // Where "Сохранить..." starts: documents (or home) and a dated name.
    static QString default_save_path(int tab);
    void rebuild_tree();

    bool console_visible() const { return shown_; }
    bool has_tray() const { return tray_ != nullptr; }
    QSystemTrayIcon* tray_icon() const { return tray_; }
    QMenu* actions_menu() const { return menu_; }
    QTimer* timer() const { return timer_; }
    QTabWidget* tabs() const { return tabs_; }
    QTreeView* list(int tab) const { return views_[static_cast<std::size_t>(tab)]; }
    RecordListModel* model(int tab) const { return models_[static_cast<std::size_t>(tab)]; }
    // Above and below each record list: its filter box, its pause toggle and
    // the line with its counts.
    QLineEdit* filter_edit(int tab) const { return filter_edits_[static_cast<std::size_t>(tab)]; }
    QPushButton* pause_button(int tab) const {
        return pause_buttons_[static_cast<std::size_t>(tab)];
    }
    QLabel* status_label(int tab) const { return status_labels_[static_cast<std::size_t>(tab)]; }
    QCheckBox* filter_box(FilterBox box) const { return boxes_[static_cast<std::size_t>(box)]; }
    QCheckBox* files_box() const { return files_box_; }
    QPlainTextEdit* files_edit() const { return files_edit_; }
    QTreeView* tree() const { return tree_; }
    DataTreeModel* tree_model() const { return tree_model_; }
    QPushButton* send_button() const { return send_; }
    QPushButton* clear_button() const { return clear_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* refresh_button() const { return refresh_; }
    const QFont& console_font() const { return font_; }
    SearchMemory& search_memory() { return memory_; }
    void set_console_font(const QFont& font);

  signals:
    // The window has ended (exit or stop_flag): the program stops now.
    void ended();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_controls();
    QWidget* build_record_page(int tab);
    void update_status(int tab);
    void build_menu();
    QWidget* build_filter_band();
    void on_tab_changed(int tab);
    void on_filter_clicked(FilterBox box, bool checked);
    void sync_filter_boxes();
    void fill_current_tab();
    void end_window();
    void ask_save_list();
    void search_list(int tab);
    void search_files_text();
    void search_tree();
    void apply_text_step(const TextStep& step);
    void apply_tree_step(const TreeStep& step);

    Tray tray_mode_;
    bool shown_ = false;
    bool ended_ = false;
    int short_wait_;  // idle_timeout while the long wait is off
    FilterState filters_;
    QFont font_;
    QString last_command_;
    // The search text shared by every search of the window and the viewer.
    SearchMemory memory_;
    TextSearch files_search_{TextSearch::FirstMiss::finished};
    std::string files_text_;  // what the files edit shows, Windows-1251
    TreeSearch tree_search_;

    QTimer* timer_;
    QMenu* menu_;
    QSystemTrayIcon* tray_ = nullptr;
    QTabWidget* tabs_;
    QWidget* band_;
    std::array<QTreeView*, 4> views_{};
    std::array<RecordListModel*, 4> models_{};
    std::array<QLineEdit*, 4> filter_edits_{};
    std::array<QPushButton*, 4> pause_buttons_{};
    std::array<QLabel*, 4> status_labels_{};
    std::array<QCheckBox*, kFilterBoxCount> boxes_{};
    QCheckBox* files_box_;
    QPlainTextEdit* files_edit_;
    QTreeView* tree_;
    DataTreeModel* tree_model_;
    QPushButton* send_;
    QPushButton* clear_;
    QPushButton* save_;
    QPushButton* refresh_;
};

}  // namespace korvan::window
