// The data structure tab's tree as a Qt item model over the toolkit-free
// LazyDataTree: the view asks only for what it shows, so a rebuild costs the
// snapshot and seven labels, and a node's children are made when it is
// opened. UI thread only.
#pragma once

#include <QAbstractItemModel>

#include "ui/lazy_data_tree.h"

namespace korvan::window {

class DataTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    explicit DataTreeModel(QObject* parent = nullptr);

    // A fresh tree over `snapshot`: everything collapsed, nothing selected.
    void rebuild(TreeSnapshot snapshot);
    LazyDataTree& tree() { return tree_; }
    QModelIndex index_of(LazyDataTree::NodeId node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    static LazyDataTree::NodeId node_of(const QModelIndex& index);

    // Listing children on first request changes no row the view knows of.
    mutable LazyDataTree tree_;
};

}  // namespace korvan::window
