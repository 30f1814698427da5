// One record list of the debug window as a Qt list model over the toolkit-free
// ExchangeList (bounds, filter, pause): the model only announces the list's
// changes to the view and renders rows (the one-line text, the kind's icon,
// the whole record as a tooltip). Records arrive in batches from the window's
// timer. UI thread only.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <cstddef>
#include <string>
#include <vector>

#include "ui/exchange_list.h"
#include "ui/journal.h"
#include "ui/record_kinds.h"

namespace korvan::window {

class RecordListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    static constexpr int kind_role = Qt::UserRole + 1;

    explicit RecordListModel(RecordList list, QObject* parent = nullptr);

    void set_header(const QString& header) { header_ = header; }
    void set_bounds(std::size_t max_rows, std::size_t max_bytes);

    // Puts a journal batch (oldest first) above the rows already shown, so the
    // newest record stands first, then drops the oldest beyond the bounds.
    // While paused the batch is held instead.
    void add_newest(std::vector<DebugRecord>& records);
    void clear();
    void set_paused(bool paused);
    void set_filter(const QString& text);

    const ExchangeList& list() const { return list_; }
    // The record of shown row `row` (0 = newest), as the journal gave it.
    const DebugRecord& record(int row) const { return list_.shown(static_cast<std::size_t>(row)); }
    const std::string& text(int row) const { return record(row).text; }
    std::int32_t kind(int row) const { return record(row).kind; }
    std::size_t text_bytes() const { return list_.kept_bytes(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // Counts, pause or dropped records changed: the line under the list is stale.
    void status_changed();

  private:
    ExchangeList list_;
    QString header_;
    std::vector<QIcon> icons_;
};

}  // namespace korvan::window
