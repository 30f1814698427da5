/*
 * Qt list model over one RecordList: new records go in at row 0 and the oldest shown rows are
 * trimmed from the bottom, while pausing, resuming and filtering go through the same list. Each
 * change is bracketed by the matching Qt begin/end calls, and status_changed follows it.
 */
#include "ui/window/record_list_model.h"

#include "ui/record_text.h"
#include "ui/window/icons.h"

namespace korvan::window {

RecordListModel::RecordListModel(RecordList list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
    // Icons are built once here; data picks one by the index list_image returns.
    for (int image = 0; image < image_count; ++image) {
        icons_.push_back(list_icon(image));
    }
}

void RecordListModel::set_bounds(std::size_t max_rows, std::size_t max_bytes) {
    list_.set_bounds({max_rows, max_bytes});
}

void RecordListModel::add_newest(std::vector<DebugRecord>& records) {
    if (records.empty()) {
        return;
    }
    // The count is taken before append so the insert can be announced; with 3 added, rows 0 to 2
    // are announced.
    const std::size_t added = list_.rows_added_by(records);
    if (added > 0) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(added) - 1);
        list_.append(records);
        endInsertRows();
    } else {
        list_.append(records);
    }
    // Trimmed rows are the last shown ones: with 10 shown and 2 to trim, rows 8 and 9 go.
    const std::size_t trimmed = list_.rows_to_trim();
    if (trimmed > 0) {
        const int shown = rowCount();
        beginRemoveRows(QModelIndex(), shown - static_cast<int>(trimmed), shown - 1);
        list_.trim();
        endRemoveRows();
    } else {
        list_.trim();  // records the filter hides may still go
    }
    emit status_changed();
}

void RecordListModel::clear() {
    beginResetModel();
    list_.clear();
    endResetModel();
    emit status_changed();
}

void RecordListModel::set_paused(bool paused) {
    if (paused == list_.paused()) {
        return;
    }
    if (paused) {
        list_.pause();
        emit status_changed();
        return;
    }
    // Held records go through add_newest, so they are inserted and trimmed like live ones.
    std::vector<DebugRecord> held = list_.resume();
    add_newest(held);
    emit status_changed();
}

void RecordListModel::set_filter(const QString& text) {
    // A new filter can change any row, so the whole model is reset.
    beginResetModel();
    list_.set_filter(text.toStdString());
    endResetModel();
    emit status_changed();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.shown_count());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const DebugRecord& row = record(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(list_line(row));
        case Qt::ToolTipRole:
            return QString::fromStdString(record_tooltip(row));
        case Qt::DecorationRole:
            return icons_[static_cast<std::size_t>(list_image(list_.list(), row.kind))];
        case kind_role:
            return row.kind;
        default:
            return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal display header of column 0 has text.
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return header_;
    }
    return {};
}

}  // namespace korvan::window
