// The data structure tab's tree, built only as far as it is opened. A rebuild
// copies the snapshot and labels the seven top-level nodes; a top-level
// node's subtree is built the first time its children are asked for, and each
// node's children are listed (given ids) the first time they are asked for.
// A 10,000-key configuration costs nothing until "+cfg" is opened.
//
// Nodes are plain numbers, stable for the life of the tree, so a view can
// keep them in its indexes: 0 is the invisible root, the top-level nodes are
// 1 to 7. Window thread only, no lock (the snapshot is a copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/data_tree.h"

namespace korvan {

class LazyDataTree {
  public:
    using NodeId = std::uint32_t;
    static constexpr NodeId kRoot = 0;

    LazyDataTree();  // no snapshot: no nodes
    explicit LazyDataTree(TreeSnapshot snapshot);

    // Lists (and, under a top-level node, builds) the children on first call.
    std::size_t child_count(NodeId node);
    // Precondition: child_count(node) was called and row is below it.
    NodeId child(NodeId node, std::size_t row) const;
    NodeId parent(NodeId node) const { return nodes_[node].parent; }
    std::size_t row(NodeId node) const { return nodes_[node].row; }
    // Windows-1251, like every label of the tree.
    const std::string& label(NodeId node) const;
    // Whether the node has children, known from its label ("+") without
    // building them.
    bool has_children(NodeId node) const;

    // The top-level items with every subtree built, for the tree search,
    // which walks the first two levels; node ids of a search step's
    // (top, child) are child(kRoot, top) and child(that, child).
    const std::vector<TreeItem>& built_items();

    std::size_t listed_nodes() const { return nodes_.size(); }

  private:
    struct Node {
        const TreeItem* item;  // nullptr for the root
        NodeId parent;
        std::uint32_t row;
        std::uint32_t first_child;
        std::uint32_t child_count;
        bool listed;
    };
    void build_top(std::size_t index);

    TreeSnapshot snapshot_;
    std::vector<TreeItem> top_;  // labels only until built
    std::vector<bool> built_;
    std::vector<Node> nodes_;
};

}  // namespace korvan
