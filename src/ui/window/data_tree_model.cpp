/*
 * Exposes LazyDataTree through Qt's item model. Each QModelIndex carries a node id in its internal
 * id, the invalid index stands for the root, and index, parent, rowCount and data translate
 * between the two. Only column 0 exists, and only the display role has data, converted from
 * Windows-1251.
 */
#include "ui/window/data_tree_model.h"

#include <utility>

#include "ui/window/text_codec.h"

namespace korvan::window {

DataTreeModel::DataTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Wrapping the swap in a model reset makes views drop every index of the old tree before its node
// ids lose meaning.
void DataTreeModel::rebuild(TreeSnapshot snapshot) {
    beginResetModel();
    tree_ = LazyDataTree(std::move(snapshot));
    endResetModel();
}

LazyDataTree::NodeId DataTreeModel::node_of(const QModelIndex& index) {
    return index.isValid() ? static_cast<LazyDataTree::NodeId>(index.internalId())
                           : LazyDataTree::kRoot;
}

QModelIndex DataTreeModel::index_of(LazyDataTree::NodeId node) const {
    if (node == LazyDataTree::kRoot) {
        return {};
    }
    return createIndex(static_cast<int>(tree_.row(node)), 0, static_cast<quintptr>(node));
}

QModelIndex DataTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const LazyDataTree::NodeId node = node_of(parent);
    if (row < 0 || column != 0 || static_cast<std::size_t>(row) >= tree_.child_count(node)) {
        return {};
    }
    return createIndex(row, 0,
                       static_cast<quintptr>(tree_.child(node, static_cast<std::size_t>(row))));
}

QModelIndex DataTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    return index_of(tree_.parent(node_of(child)));
}

int DataTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column-0 indexes have children; the root's column is -1, so it passes here and in
    // hasChildren.
    if (parent.column() > 0) {
        return 0;
    }
    return static_cast<int>(tree_.child_count(node_of(parent)));
}

int DataTreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

bool DataTreeModel::hasChildren(const QModelIndex& parent) const {
    return parent.column() <= 0 && tree_.has_children(node_of(parent));
}

QVariant DataTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    return from_cp1251(tree_.label(node_of(index)));
}

}  // namespace korvan::window
