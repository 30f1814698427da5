#include "ui/window/record_list_model.h"

#include <algorithm>

#include "ui/window/icons.h"
#include "ui/window/text_codec.h"

namespace korvan::window {
namespace {

// A list item is one line: the line ends of text records (requests, answers)
// show as the journal shows them in device bytes.
QString one_line(QString text) {
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('\r'), QLatin1String("<0d>"));
        text.replace(QLatin1Char('\n'), QLatin1String("<0a>"));
    }
    return text;
}

}  // namespace

RecordListModel::RecordListModel(RecordList list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
    for (int image = 0; image < image_count; ++image) {
        icons_.push_back(list_icon(image));
    }
}

void RecordListModel::set_bounds(std::size_t max_rows, std::size_t max_bytes) {
    max_rows_ = std::max<std::size_t>(max_rows, 1);
    max_bytes_ = max_bytes;
}

void RecordListModel::add_newest(std::vector<DebugRecord>& records) {
    // Records of the batch that the bounds would drop at once are never shown.
    std::size_t first = 0;
    std::size_t batch_bytes = 0;
    for (std::size_t i = records.size(); i-- > 0;) {
        const std::size_t kept = records.size() - i;
        if (kept > max_rows_ || (kept > 1 && batch_bytes + records[i].text.size() > max_bytes_)) {
            first = i + 1;
            break;
        }
        batch_bytes += records[i].text.size();
    }
    const int count = static_cast<int>(records.size() - first);
    if (count > 0) {
        beginInsertRows(QModelIndex(), 0, count - 1);
        for (std::size_t i = first; i < records.size(); ++i) {
            DebugRecord& record = records[i];
            bytes_ += record.text.size();
            const int image = list_image(list_, record.kind);
            rows_.push_front(Row{std::move(record), image});
        }
        endInsertRows();
    }
    std::size_t keep = rows_.size();
    std::size_t kept_bytes = bytes_;
    while (keep > 1 && (keep > max_rows_ || kept_bytes > max_bytes_)) {
        --keep;
        kept_bytes -= rows_[keep].record.text.size();
    }
    if (keep < rows_.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(keep), static_cast<int>(rows_.size()) - 1);
        rows_.resize(keep);
        bytes_ = kept_bytes;
        endRemoveRows();
    }
}

void RecordListModel::clear() {
    beginResetModel();
    rows_.clear();
    bytes_ = 0;
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return one_line(from_cp1251(row.record.text));
        case Qt::DecorationRole:
            return icons_[static_cast<std::size_t>(row.image)];
        case kind_role:
            return row.record.kind;
        default:
            return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return header_;
    }
    return {};
}

}  // namespace korvan::window
