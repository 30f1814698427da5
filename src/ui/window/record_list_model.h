// One record list of the debug window: the journal records drained so far,
// newest first, as a list model. Records arrive in batches from the window's
// timer; the list keeps at most `max_rows` records and `max_bytes` of text and
// drops the oldest beyond that, so a long session stays responsive and its
// memory flat. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "ui/journal.h"
#include "ui/record_kinds.h"

namespace korvan::window {

class RecordListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    static constexpr int kind_role = Qt::UserRole + 1;
    static constexpr std::size_t default_max_rows = 200'000;
    static constexpr std::size_t default_max_bytes = std::size_t{64} << 20;

    explicit RecordListModel(RecordList list, QObject* parent = nullptr);

    void set_header(const QString& header) { header_ = header; }
    void set_bounds(std::size_t max_rows, std::size_t max_bytes);

    // Puts a journal batch (oldest first) above the rows already shown, so the
    // newest record stands first, then drops the oldest beyond the bounds.
    void add_newest(std::vector<DebugRecord>& records);
    void clear();

    // The record of row `row` (0 = newest), its text in Windows-1251.
    const DebugRecord& record(int row) const { return rows_[static_cast<std::size_t>(row)].record; }
    const std::string& text(int row) const { return record(row).text; }
    std::int32_t kind(int row) const { return record(row).kind; }
    std::size_t text_bytes() const { return bytes_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct Row {
        DebugRecord record;
        int image;
    };

    RecordList list_;
    QString header_;
    std::vector<QIcon> icons_;
    std::deque<Row> rows_;  // newest first
    std::size_t bytes_ = 0;
    std::size_t max_rows_ = default_max_rows;
    std::size_t max_bytes_ = default_max_bytes;
};

}  // namespace korvan::window
