/*
 * Implements LazyDataTree as a flat table, nodes_, indexed by NodeId; each entry points at a
 * TreeItem owned by top_ or by a built subtree. The constructor lists the root and the top-level
 * nodes. build_top fills a top item's children from the snapshot once, and child_count appends a
 * node's children the first time it is asked, so siblings always have consecutive ids. The item
 * pointers stay valid because top_ and each built children vector are never changed after their
 * addresses are taken.
 */
#include "ui/lazy_data_tree.h"

#include <utility>

namespace korvan {

LazyDataTree::LazyDataTree() {
    // The root is alone and already listed with no children, so child_count(kRoot) returns 0.
    nodes_.push_back({nullptr, kRoot, 0, 1, 0, true});
}

LazyDataTree::LazyDataTree(TreeSnapshot snapshot)
    : snapshot_(std::move(snapshot)), built_(kDataTreeTopCount, false) {
    top_.reserve(kDataTreeTopCount);
    nodes_.reserve(64);
    // The root is listed from the start, and its children are the next kDataTreeTopCount entries,
    // so top-level index i is node i + 1.
    nodes_.push_back({nullptr, kRoot, 0, 1, static_cast<std::uint32_t>(kDataTreeTopCount), true});
    for (std::size_t index = 0; index < kDataTreeTopCount; ++index) {
        top_.push_back(TreeItem{data_tree_top_label(snapshot_, index), {}});
    }
    // top_ never grows again, so these addresses hold.
    for (std::size_t index = 0; index < kDataTreeTopCount; ++index) {
        nodes_.push_back({&top_[index], kRoot, static_cast<std::uint32_t>(index), 0, 0, false});
    }
}

void LazyDataTree::build_top(std::size_t index) {
    if (built_[index]) {
        return;
    }
    // The label stays the one shown; the subtree replaces the empty children.
    top_[index].children = std::move(build_data_tree_node(snapshot_, index).children);
    built_[index] = true;
}

std::size_t LazyDataTree::child_count(NodeId node) {
    if (!nodes_[node].listed) {
        // The root is listed from the start, so only top-level nodes reach here with parent kRoot,
        // and their subtree must be built before it is listed.
        if (nodes_[node].parent == kRoot) {
            build_top(nodes_[node].row);
        }
        const std::vector<TreeItem>& children = nodes_[node].item->children;
        // For example, with 8 nodes listed, a node with 5 children gets ids 8 to 12 and
        // first_child 8.
        const auto first = static_cast<std::uint32_t>(nodes_.size());
        nodes_.reserve(nodes_.size() + children.size());
        for (std::size_t row = 0; row < children.size(); ++row) {
            nodes_.push_back({&children[row], node, static_cast<std::uint32_t>(row), 0, 0, false});
        }
        nodes_[node].first_child = first;
        nodes_[node].child_count = static_cast<std::uint32_t>(children.size());
        nodes_[node].listed = true;
    }
    return nodes_[node].child_count;
}

LazyDataTree::NodeId LazyDataTree::child(NodeId node, std::size_t row) const {
    return nodes_[node].first_child + static_cast<NodeId>(row);
}

const std::string& LazyDataTree::label(NodeId node) const {
    static const std::string kNoLabel;
    return node == kRoot ? kNoLabel : nodes_[node].item->text;
}

bool LazyDataTree::has_children(NodeId node) const {
    if (node == kRoot) {
        return nodes_[node].child_count > 0;
    }
    // An unbuilt top item holds only its label, so the '+' prefix stands in for the subtree.
    if (nodes_[node].parent == kRoot && !built_[nodes_[node].row]) {
        const std::string& text = nodes_[node].item->text;
        return !text.empty() && text.front() == '+';
    }
    // Below the top the subtree is built: a device text that happens to start
    // with "+" is no node.
    return !nodes_[node].item->children.empty();
}

const std::vector<TreeItem>& LazyDataTree::built_items() {
    for (std::size_t index = 0; index < top_.size(); ++index) {
        build_top(index);
    }
    return top_;
}

}  // namespace korvan
