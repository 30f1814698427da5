/*
 * Builds and drives the debug window: tabs of record lists fed from the journals, the loaded files
 * text and the data structure tree, over a band of filter boxes and buttons whose visible set
 * follows the tab. A timer drains the current tab's journal or files text while console_shown
 * holds, and ends the window once stop_flag is set. F3 and F7 reach search() through an
 * application-wide event filter, which routes to the list, text or tree search, all sharing
 * memory_. Closing or Escape only hides the console; exit_program and end_window end it.
 */
#include "ui/window/korvan_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/flags.h"
#include "device/device_state.h"
#include "ui/console_state.h"
#include "ui/journal.h"
#include "ui/list_search.h"
#include "ui/loaded_files.h"
#include "ui/record_text.h"
#include "ui/typed_command.h"
#include "ui/window/about_dlg.h"
#include "ui/window/data_tree_model.h"
#include "ui/window/enter_dlg.h"
#include "ui/window/icons.h"
#include "ui/window/modal.h"
#include "ui/window/record_list_model.h"
#include "ui/window/record_viewer.h"
#include "ui/window/search_prompts.h"
#include "ui/window/settings_dlg.h"
#include "ui/window/text_codec.h"

namespace korvan::window {
namespace {

// Indexed by tab number, so the order must follow the tab constants; build_controls adds the tabs
// in the same order, and QTabWidget's index for each tab is the number the rest of the window
// uses.
const char* const kTabCaptions[] = {"Ядро<->Прибор (ПК7)", "Ядро<->Web (JSON)", "Ошибки: ПК7",
                                    "Ошибки: JSON",        "Загруженные файлы", "Структуры данных"};

// The journal each record tab drains.
debug_msg& journal_of(int tab) {
    // Every tab past the listed ones falls to json_error_journal, so callers pass record tabs
    // only, as fill_current_tab does.
    switch (tab) {
        case CKorvanDlg::tab_pk7:
            return pk7_journal;
        case CKorvanDlg::tab_json:
            return json_journal;
        case CKorvanDlg::tab_pk7_errors:
            return pk7_error_journal;
        default:
            return json_error_journal;
    }
}

struct BoxLook {
    FilterBox box;
    const char* caption;
};

// Captions in FilterBox order.
constexpr BoxLook kBoxes[kFilterBoxCount] = {
    {FilterBox::sent_master, "Передано из ядра в прибор"},
    {FilterBox::sent_raw, "Исходные байты"},
    {FilterBox::sent_commands, "Команды"},
    {FilterBox::sent_receipts, "Квитанции"},
    {FilterBox::sent_firmware, "Прошивка"},
    {FilterBox::received_master, "Получено ядром из прибора:"},
    {FilterBox::received_raw, "Исходные байты"},
    {FilterBox::received_telemetry, "Телеметрия"},
    {FilterBox::received_config, "Конфигурация"},
    {FilterBox::received_receipts, "Квитанции"},
    {FilterBox::received_logs, "Логи"},
    {FilterBox::received_events, "События"},
    {FilterBox::json_out, "Передано из ядра в Web-приложение"},
    {FilterBox::json_in, "Получено ядром из Web-приложения"},
};

// All boxes but the two web ones belong to the device tab's set.
bool is_device_box(FilterBox box) {
    return box != FilterBox::json_out && box != FilterBox::json_in;
}

void show_message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    exec_modal(box);
}

}  // namespace

CKorvanDlg::CKorvanDlg(Tray tray, QWidget* parent)
    : QWidget(parent),
      tray_mode_(tray),
      short_wait_(idle_timeout.load()),
      timer_(new QTimer(this)),
      menu_(new QMenu(this)) {
    // When idle_timeout holds kLongIdleTimeout, the settings dialog is offered kDefaultIdleTimeout
    // as the short wait instead.
    if (short_wait_ == kLongIdleTimeout) {
        short_wait_ = kDefaultIdleTimeout;
    }
    setWindowTitle(QStringLiteral("Ядро конфигуратора: Отладка"));
    setWindowIcon(app_icon());
    build_menu();
    build_controls();

    // shown_ starts false: the window is built hidden, and show_console makes it visible.
    shown_ = false;
    console_created();

    if (tray_mode_ == Tray::available) {
        tray_ = new QSystemTrayIcon(app_icon(), this);
        tray_->setToolTip(QStringLiteral("Сохранение конфигурации СПИ \"Толвин\""));
        tray_->setContextMenu(menu_);
        tray_->show();
    } else {
        // This branch relies on build_controls having set the layout already; layout() would be
        // null before it.
        auto* bar = new QMenuBar(this);
        menu_->setTitle(QStringLiteral("Программа"));
        bar->addMenu(menu_);
        layout()->setMenuBar(bar);
    }

    connect(timer_, &QTimer::timeout, this, &CKorvanDlg::on_timer);
    timer_->start(timer_period_ms);
    // Every key of the window passes here first, so F3 and F7 search from any control.
    qApp->installEventFilter(this);
    // Any currentChanged from the first addTab came before the connect in build_controls, so the
    // first tab's set is shown here by hand. This also leaves the device boxes visible when the
    // band's size hint is taken next.
    on_tab_changed(tab_pk7);
    // The band keeps the height of its fullest set (the device tab's), so the
    // lists do not jump when another tab is chosen.
    band_->setFixedHeight(band_->sizeHint().height());
}

CKorvanDlg::~CKorvanDlg() {
    console_shown = false;
}

// The same menu serves as the tray icon's context menu or, without a tray, as the menu bar's
// Программа menu.
void CKorvanDlg::build_menu() {
    menu_->addAction(QStringLiteral("Отладка"), this, &CKorvanDlg::show_console);
    menu_->addAction(QStringLiteral("Настройки"), this, &CKorvanDlg::open_settings);
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("О программе"), this, &CKorvanDlg::open_about);
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Выход"), this, &CKorvanDlg::exit_program);
}

// The tab number doubles as the RecordList value, so tab and list constants must stay aligned.
// Each page has its own model, view, filter edit, pause button and status label, stored per tab at
// the end.
QWidget* CKorvanDlg::build_record_page(int tab) {
    const auto list = static_cast<RecordList>(tab);
    auto* page = new QWidget(this);
    auto* model = new RecordListModel(list, this);
    auto* view = new QTreeView(page);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setIconSize(QSize(16, 16));
    view->setTextElideMode(Qt::ElideNone);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The two traffic tabs show a header with direction markers. Their single column is set 2500
    // pixels wide with no eliding, so long records scroll sideways rather than being cut.
    if (tab <= tab_json) {
        model->set_header(
            QStringLiteral("      -->  передано из ядра                     <--  "
                           "получено ядром"));
        view->header()->setStretchLastSection(false);
        view->header()->resizeSection(0, 2500);
    } else {
        view->setHeaderHidden(true);
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    }
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QTreeView::doubleClicked, this,
            [this, tab](const QModelIndex& index) { open_viewer(tab, index.row()); });
    connect(view, &QTreeView::customContextMenuRequested, this, [this, tab, view](QPoint at) {
        QMenu menu(this);
        QAction* copy = menu.addAction(QStringLiteral("Копировать"), this,
                                       [this, tab] { copy_selection(tab); });
        // The Copy key is shown beside the item; outside the menu the key is handled in
        // eventFilter.
        copy->setShortcut(QKeySequence::Copy);
        menu.addAction(QStringLiteral("Сохранить список в файл..."), this,
                       &CKorvanDlg::ask_save_list);
        menu.exec(view->viewport()->mapToGlobal(at));
    });

    auto* filter = new QLineEdit(page);
    filter->setPlaceholderText(QStringLiteral("Фильтр: только записи, содержащие этот текст"));
    filter->setClearButtonEnabled(true);
    filter->setToolTip(
        QStringLiteral("Ищется во времени, направлении (--> или <--), виде и тексте записи, "
                       "без учёта регистра"));
    // Every change of the text, clearing included, goes straight to the model's filter.
    connect(filter, &QLineEdit::textChanged, model, &RecordListModel::set_filter);
    auto* pause = new QPushButton(QStringLiteral("Пауза"), page);
    pause->setCheckable(true);
    pause->setToolTip(
        QStringLiteral("Остановить список, чтобы спокойно выбрать запись; записи продолжают "
                       "приниматься и появятся после снятия паузы"));
    connect(pause, &QPushButton::toggled, model, &RecordListModel::set_paused);
    // The button says what a click does next.
    connect(pause, &QPushButton::toggled, pause, [pause](bool paused) {
        pause->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    });
    auto* status = new QLabel(page);
    // Each status change the model signals rewrites this tab's label.
    connect(model, &RecordListModel::status_changed, this, [this, tab] { update_status(tab); });

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(filter, 1);
    top->addWidget(pause);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addWidget(view, 1);
    layout->addWidget(status);

    // list(tab), model(tab) and status_label(tab) read these arrays, so every record tab must pass
    // here before them.
    views_[static_cast<std::size_t>(tab)] = view;
    models_[static_cast<std::size_t>(tab)] = model;
    filter_edits_[static_cast<std::size_t>(tab)] = filter;
    pause_buttons_[static_cast<std::size_t>(tab)] = pause;
    status_labels_[static_cast<std::size_t>(tab)] = status;
    update_status(tab);
    return page;
}

// A list that has dropped records or is paused gets a warning colour; otherwise the style sheet is
// cleared back to the default.
void CKorvanDlg::update_status(int tab) {
    const RecordListModel* records = model(tab);
    QLabel* label = status_label(tab);
    label->setText(QString::fromStdString(list_status_text(records->list())));
    // Dropped records are worth a glance: the list no longer holds everything.
    label->setStyleSheet(records->list().dropped_count() > 0 || records->list().paused()
                             ? QStringLiteral("color: #a04000;")
                             : QString());
}

// Tabs are added in tab-constant order, so the tab widget's indexes equal tab_pk7 to tab_tree.
void CKorvanDlg::build_controls() {
    tabs_ = new QTabWidget(this);
    for (int tab = tab_pk7; tab <= tab_json_errors; ++tab) {
        tabs_->addTab(build_record_page(tab), QString::fromUtf8(kTabCaptions[tab]));
    }
    files_edit_ = new QPlainTextEdit(this);
    files_edit_->setReadOnly(true);
    files_edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    tabs_->addTab(files_edit_, QString::fromUtf8(kTabCaptions[tab_files]));
    tree_ = new QTreeView(this);
    tree_model_ = new DataTreeModel(this);
    tree_->setModel(tree_model_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabs_->addTab(tree_, QString::fromUtf8(kTabCaptions[tab_tree]));
    // Records line up column by column in a fixed-width font; the settings
    // dialog may still choose another.
    set_console_font(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(tabs_, &QTabWidget::currentChanged, this, &CKorvanDlg::on_tab_changed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 5, 16, 8);
    layout->addWidget(tabs_, 1);
    band_ = build_filter_band();
    layout->addWidget(band_);
    resize(1000, 640);
}

QWidget* CKorvanDlg::build_filter_band() {
    auto* band = new QWidget(this);
    auto* grid = new QGridLayout(band);
    grid->setContentsMargins(0, 6, 0, 0);
    // boxes_ is indexed by FilterBox value, which the placement below uses as consecutive numbers.
    for (const BoxLook& look : kBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(look.caption), band);
        const FilterBox id = look.box;
        connect(box, &QCheckBox::clicked, this,
                [this, id](bool checked) { on_filter_clicked(id, checked); });
        boxes_[static_cast<std::size_t>(id)] = box;
    }
    // The device tab: the sent row, then the received rows, details beside
    // their master. The web tab's two boxes and the files box take the same
    // places, since only one tab's set shows at a time.
    grid->addWidget(filter_box(FilterBox::sent_master), 0, 0);
    // The four sent details follow sent_raw in FilterBox order and take columns 1 to 4 of row 0.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(boxes_[static_cast<std::size_t>(FilterBox::sent_raw) + i], 0, 1 + i);
    }
    grid->addWidget(filter_box(FilterBox::received_master), 1, 0);
    // The six received details wrap after four: i = 0..3 give row 1, columns 1-4, and i = 4, 5
    // give row 2, columns 1 and 2.
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(boxes_[static_cast<std::size_t>(FilterBox::received_raw) + i], 1 + i / 4,
                        1 + i % 4);
    }
    // The web boxes and the files box share cells with the device boxes; on_tab_changed keeps only
    // one set visible.
    grid->addWidget(filter_box(FilterBox::json_out), 0, 0, 1, 5);
    grid->addWidget(filter_box(FilterBox::json_in), 1, 0, 1, 5);
    files_box_ = new QCheckBox(QStringLiteral("Отображать файлы"), band);
    // The files box has no entry in filters_: it writes file_capture at once.
    connect(files_box_, &QCheckBox::clicked, this, [](bool checked) { file_capture = checked; });
    grid->addWidget(files_box_, 0, 0, 1, 5);

    send_ = new QPushButton(QStringLiteral("Отправить команду"), band);
    clear_ = new QPushButton(QStringLiteral("Очистить"), band);
    save_ = new QPushButton(QStringLiteral("Сохранить..."), band);
    refresh_ = new QPushButton(QStringLiteral("Обновить"), band);
    connect(send_, &QPushButton::clicked, this, &CKorvanDlg::send_command);
    connect(clear_, &QPushButton::clicked, this, &CKorvanDlg::clear_list);
    connect(save_, &QPushButton::clicked, this, &CKorvanDlg::ask_save_list);
    connect(refresh_, &QPushButton::clicked, this, &CKorvanDlg::rebuild_tree);
    grid->setColumnStretch(5, 1);
    grid->addWidget(send_, 0, 6);
    grid->addWidget(clear_, 1, 6);
    // Clear and refresh share a cell; no tab shows both.
    grid->addWidget(refresh_, 1, 6);
    grid->addWidget(save_, 2, 6);
    grid->setRowMinimumHeight(2, send_->sizeHint().height());
    grid->setRowStretch(3, 1);  // the rows keep to the top of the band
    return band;
}

// Any change of tab drops the text and tree search positions, hides the whole band, then shows the
// new tab's boxes and buttons. Choosing the device tab runs the stored filters_ through
// reapply_masters and apply_switches again; choosing the tree tab rebuilds the tree from a fresh
// snapshot.
void CKorvanDlg::on_tab_changed(int tab) {
    files_search_.reset_position();
    tree_search_.reset();
    for (QCheckBox* box : boxes_) {
        box->setVisible(false);
    }
    for (QWidget* control : {static_cast<QWidget*>(files_box_), static_cast<QWidget*>(send_),
                             static_cast<QWidget*>(clear_), static_cast<QWidget*>(save_),
                             static_cast<QWidget*>(refresh_)}) {
        control->setVisible(false);
    }
    switch (tab) {
        case tab_pk7:
            for (const BoxLook& look : kBoxes) {
                filter_box(look.box)->setVisible(is_device_box(look.box));
            }
            send_->setVisible(true);
            clear_->setVisible(true);
            save_->setVisible(true);
            reapply_masters(filters_);
            apply_switches(filters_);
            break;
        case tab_json:
            filter_box(FilterBox::json_out)->setVisible(true);
            filter_box(FilterBox::json_in)->setVisible(true);
            clear_->setVisible(true);
            save_->setVisible(true);
            break;
        case tab_pk7_errors:
        case tab_json_errors:
            save_->setVisible(true);
            break;
        case tab_files:
            files_box_->setVisible(true);
            break;
        case tab_tree:
            refresh_->setVisible(true);
            rebuild_tree();
            break;
        default:
            break;
    }
}

// sync_filter_boxes rewrites every box from filters_, not just the clicked one, so the boxes show
// whatever click_filter_box left there.
void CKorvanDlg::on_filter_clicked(FilterBox box, bool checked) {
    click_filter_box(filters_, box, checked);
    apply_switches(filters_);
    sync_filter_boxes();
}

void CKorvanDlg::sync_filter_boxes() {
    for (int i = 0; i < kFilterBoxCount; ++i) {
        boxes_[static_cast<std::size_t>(i)]->setChecked(
            filters_.checked[static_cast<std::size_t>(i)]);
    }
}

void CKorvanDlg::show_console() {
    // shown_ is set before the window is restored, so the WindowStateChange that showNormal causes
    // finds shown_ true, and changeEvent does not call show_console again.
    shown_ = true;
    console_shown_now();
    files_search_.reset_position();
    if (tray_mode_ == Tray::available) {
        show();
        raise();
        activateWindow();
    } else if (isMinimized() || !isVisible()) {
        showNormal();
    }
}

void CKorvanDlg::hide_console() {
    // shown_ is cleared before showMinimized for the same reason: changeEvent then sees nothing to
    // do.
    shown_ = false;
    console_hidden_now();
    if (tray_mode_ == Tray::available) {
        hide();
    } else if (!isMinimized()) {
        showMinimized();
    }
    // The device and web lists and the files text are emptied while hidden; the error lists keep
    // their records.
    models_[tab_pk7]->clear();
    models_[tab_json]->clear();
    files_edit_->clear();
    files_text_.clear();
    files_search_.reset_text();
}

// stop_flag is checked before console_shown, so the window ends even while hidden.
void CKorvanDlg::on_timer() {
    if (stop_flag) {
        end_window();
        return;
    }
    if (!console_shown) {
        return;
    }
    fill_current_tab();
}

// Only the current tab is filled; other journals are not drained here until their tab is current.
void CKorvanDlg::fill_current_tab() {
    const int tab = tabs_->currentIndex();
    if (tab <= tab_json_errors) {
        std::vector<DebugRecord> records;
        journal_of(tab).take_all(records);
        if (records.empty()) {
            return;
        }
        QTreeView* view = list(tab);
        // A reader scrolled down to a record keeps it in place while newer
        // ones arrive above.
        const int scrolled = view->verticalScrollBar()->value();
        const int before = model(tab)->rowCount();
        model(tab)->add_newest(records);
        // At a scroll value of 40 with 3 rows added, the value becomes 43, so the same records
        // stay in view; at 0 it is left alone and the newest show.
        if (scrolled > 0) {
            const int added = model(tab)->rowCount() - before;
            view->verticalScrollBar()->setValue(scrolled + std::max(added, 0));
        }
    } else if (tab == tab_files) {
        // When new text arrives the search drops its copy, so the next F3 copies what the edit now
        // shows.
        if (take_loaded_files(files_text_)) {
            files_edit_->setPlainText(from_cp1251(files_text_));
            files_search_.reset_text();
        }
    }
}

// ended_ makes this run once: the timer stops, the tray icon and the window hide, and ended is
// emitted a single time.
void CKorvanDlg::end_window() {
    if (ended_) {
        return;
    }
    ended_ = true;
    timer_->stop();
    if (tray_ != nullptr) {
        tray_->hide();
    }
    hide();
    emit ended();
}

void CKorvanDlg::exit_program() {
    // stop_flag is set for the rest of the program, and the window ends now rather than at the
    // next tick.
    stop_flag = true;
    end_window();
}

void CKorvanDlg::open_settings() {
    // The dialog gets the window as parent only while the window is visible; from the tray menu of
    // a hidden window it opens on its own.
    CSettingsDlg dialog(font_, short_wait_, isVisible() ? this : nullptr);
    exec_modal(dialog);
    if (dialog.font_chosen()) {
        set_console_font(dialog.font());
    }
}

// font_ keeps the choice for the next settings dialog.
void CKorvanDlg::set_console_font(const QFont& font) {
    font_ = font;
    for (QTreeView* view : views_) {
        view->setFont(font);
    }
    tree_->setFont(font);
    files_edit_->setFont(font);
}

void CKorvanDlg::open_about() {
    CAboutDlg dialog(read_about_text(), isVisible() ? this : nullptr);
    exec_modal(dialog);
}

void CKorvanDlg::send_command() {
    const EnteredLine line =
        ask_line(this, QStringLiteral("Введите команду"), last_command_, false);
    // Cancel or an empty line sends nothing and leaves last_command_ as it was. Otherwise the text
    // is kept before sending, so a refused command comes back in the next dialog.
    if (!line.accepted || line.text.isEmpty()) {
        return;
    }
    last_command_ = line.text;
    // The text is converted to Windows-1251 for the frame; only too_long and no_port give a
    // message.
    const std::string refusal = typed_command_message(send_typed_command(to_cp1251(line.text)));
    if (!refusal.empty()) {
        show_message(this, QString::fromStdString(refusal));
    }
}

void CKorvanDlg::clear_list() {
    const int tab = tabs_->currentIndex();
    // Only the device and web lists can be cleared here; the error lists keep everything.
    if (tab == tab_pk7 || tab == tab_json) {
        model(tab)->clear();
    }
}

void CKorvanDlg::open_viewer(int tab, int row) {
    // The tab and row are checked here rather than by the callers.
    if (tab < tab_pk7 || tab > tab_json_errors || row < 0 || row >= model(tab)->rowCount()) {
        return;
    }
    // The viewer works one byte per character (Windows-1251); the record as
    // posted goes along for its hex view. The edit keeps one character per
    // line break, so offsets stay its own.
    const DebugRecord& posted = model(tab)->record(row);
    CViewTxtDlg viewer(RecordViewer::single(record_cp1251(posted), "\n"), memory_,
                       list(tab)->font(), this, {posted});
    exec_modal(viewer);
}

namespace {

// Selected rows of `view`, top to bottom.
std::vector<int> selected_rows(QTreeView* view) {
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // Sorted because the selection model gives the rows in no order the copy can rely on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

void CKorvanDlg::copy_selection(int tab) {
    // Oldest first, like a saved list: the bottom selected row first.
    const std::vector<int> rows = selected_rows(list(tab));
    std::vector<const DebugRecord*> records;
    // Walking the sorted rows backwards copies the bottom row first; selecting rows 2, 5 and 7
    // gives records 7, 5, 2.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        records.push_back(&model(tab)->record(*row));
    }
    // With nothing selected, the clipboard is left as it was.
    if (!records.empty()) {
        QApplication::clipboard()->setText(QString::fromStdString(saved_text(records)));
    }
}

bool CKorvanDlg::save_list(int tab, const QString& path) {
    // What the list shows (the filter applies), oldest first, UTF-8.
    const std::string out = saved_text(model(tab)->list().shown_oldest_first());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const qint64 size = static_cast<qint64>(out.size());
    const bool written = file.write(out.data(), size) == size;
    // flush runs even after a short write; the result is false if opening, writing or flushing
    // failed.
    return file.flush() && written;
}

QString CKorvanDlg::default_save_path(int tab) {
    // The user's documents, or home: never the program's data folder, which
    // is read-only once installed.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The file name takes the current local time, down to the second.
    const LocalDateTime moment{now.date().year(), now.date().month(),  now.date().day(),
                               now.time().hour(), now.time().minute(), now.time().second()};
    return QDir(folder).filePath(
        QString::fromStdString(default_save_name(static_cast<RecordList>(tab), moment)));
}

void CKorvanDlg::ask_save_list() {
    const int tab = tabs_->currentIndex();
    // Only record tabs are saved: past tab_json_errors there is no list.
    if (tab > tab_json_errors) {
        return;
    }
    const QString suggested = default_save_path(tab);
    QFileDialog dialog(this, QStringLiteral("Сохранить список"), suggested,
                       QStringLiteral("Текст (*.txt);;Все файлы (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggested);
    // Cancel, or an accepted dialog with no file, saves nothing.
    if (exec_modal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    if (!path.isEmpty() && !save_list(tab, path)) {
        show_message(this, QStringLiteral("Не удалось записать файл %1").arg(path));
    }
}

void CKorvanDlg::rebuild_tree() {
    // data_lock is held only while the snapshot is copied; the tree's nodes
    // are made afterwards, and only as far as the user opens them.
    tree_model_->rebuild(take_tree_snapshot(device));
    // The tree search's (top, child) positions refer to the old items, so any search under way
    // stops.
    tree_search_.reset();
}

// Every tab past the files tab is taken as the tree tab.
void CKorvanDlg::search() {
    const int tab = tabs_->currentIndex();
    if (tab <= tab_json_errors) {
        search_list(tab);
    } else if (tab == tab_files) {
        search_files_text();
    } else {
        search_tree();
    }
}

void CKorvanDlg::search_list(int tab) {
    const RecordListModel* records = model(tab);
    std::string text;
    bool ignore_case = false;
    if (!ask_search_text(this, memory_, list_search_press(records->rowCount()), text,
                         ignore_case)) {
        return;
    }
    // Each record is searched in Windows-1251, like the text typed, whatever
    // its own encoding.
    DebugRecord converted;
    // The lambda converts one record at a time into `converted` and returns a reference to it, so
    // each reference holds only until the next row is asked for.
    ListSearchResult found = list_search_entered(
        memory_, text, ignore_case, static_cast<std::size_t>(records->rowCount()),
        [records, &converted](std::size_t row) -> const DebugRecord& {
            converted = record_cp1251(records->record(static_cast<int>(row)));
            return converted;
        });
    // A list search ends any text search under way.
    files_search_.reset_position();
    if (!found.matches.empty()) {
        // The viewer gets the matching records as posted, in result order, next to their converted
        // matches for its hex view.
        std::vector<DebugRecord> posted;
        for (const std::size_t row : found.rows) {
            posted.push_back(records->record(static_cast<int>(row)));
        }
        CViewTxtDlg viewer(RecordViewer::results(std::move(found.matches), memory_, "\n"), memory_,
                           list(tab)->font(), this, std::move(posted));
        exec_modal(viewer);
    }
    // The message shows after the viewer closes.
    show_search_message(this, found.message);
}

void CKorvanDlg::search_files_text() {
    apply_text_step(files_search_.press(files_text_));
}

// When the step asks for the dialog and it is left with OK, entered returns a step with no dialog
// request, so the recursion goes one level deep at most. Otherwise the range is selected and any
// message is shown.
void CKorvanDlg::apply_text_step(const TextStep& step) {
    std::string text;
    bool ignore_case = false;
    if (ask_search_text(this, memory_, step.dialog, text, ignore_case)) {
        apply_text_step(files_search_.entered(memory_, text, ignore_case));
        return;
    }
    if (step.select) {
        select_in_edit(files_edit_, files_text_, step.begin, step.end);
    }
    show_search_message(this, step.message);
}

void CKorvanDlg::search_tree() {
    apply_tree_step(tree_search_.press(tree_model_->tree().built_items()));
}

void CKorvanDlg::apply_tree_step(const TreeStep& step) {
    std::string text;
    bool ignore_case = false;
    if (ask_search_text(this, memory_, step.dialog, text, ignore_case)) {
        // The tree's entered takes no case flag; ignore_case from the dialog is not passed on.
        apply_tree_step(tree_search_.entered(memory_, tree_model_->tree().built_items(), text));
        return;
    }
    LazyDataTree& tree = tree_model_->tree();
    // The (top, child) pair is looked up in the lazy tree. A child out of range leaves the
    // top-level item selected, and a top out of range selects nothing.
    if (step.select && step.top < tree.child_count(LazyDataTree::kRoot)) {
        LazyDataTree::NodeId node = tree.child(LazyDataTree::kRoot, step.top);
        if (step.child != TreeStep::kNoChild && step.child < tree.child_count(node)) {
            node = tree.child(node, step.child);
        }
        const QModelIndex index = tree_model_->index_of(node);
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
        tree_->setFocus();
    }
    show_search_message(this, step.message);
}

void CKorvanDlg::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
    // Closing hides the console (or minimises the window without a tray);
    // the program goes on.
    event->ignore();
    hide_console();
}

// This applies only without a tray: minimising the window hides the console and restoring it shows
// the console again, with shown_ keeping each from repeating.
void CKorvanDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || tray_mode_ == Tray::available || ended_) {
        return;
    }
    if (isMinimized() && shown_) {
        hide_console();
    } else if (!isMinimized() && !shown_) {
        show_console();
    }
}

bool CKorvanDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of other windows, dialogs included, pass through untouched.
    if (widget == nullptr || widget->window() != this) {
        return QWidget::eventFilter(watched, event);
    }
    if (key->key() == Qt::Key_F3 || key->key() == Qt::Key_F7) {
        search();
        return true;
    }
    // Escape hides the console from any control of the window.
    if (key->key() == Qt::Key_Escape) {
        hide_console();
        return true;
    }
    const int tab = tabs_->currentIndex();
    if (tab <= tab_json_errors && watched == list(tab)) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = list(tab)->currentIndex();
            if (current.isValid()) {
                open_viewer(tab, current.row());
            }
            // Return and Enter are consumed by the list even when no row is current.
            return true;
        }
        // The Copy key copies the selection only when the current list itself has the key.
        if (key->matches(QKeySequence::Copy)) {
            copy_selection(tab);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvan::window
