// The data tree built only as far as it is opened: the same labels in the
// same shape as the whole tree, nothing built before it is asked for.
#include "ui/lazy_data_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_model.h"

namespace korvan {
namespace {

// The lazy tree walked fully, rendered like the whole tree: one line per
// node, each level indented by "|".
void render(LazyDataTree& tree, LazyDataTree::NodeId node, int depth, std::string& out) {
    for (std::size_t row = 0; row < tree.child_count(node); ++row) {
        const LazyDataTree::NodeId child = tree.child(node, row);
        EXPECT_EQ(tree.parent(child), node);
        EXPECT_EQ(tree.row(child), row);
        EXPECT_EQ(tree.has_children(child), tree.child_count(child) > 0) << tree.label(child);
        out.append(static_cast<std::size_t>(depth), '|').append(tree.label(child)).append("\n");
        render(tree, child, depth + 1, out);
    }
}

void render(const std::vector<TreeItem>& items, int depth, std::string& out) {
    for (const TreeItem& item : items) {
        out.append(static_cast<std::size_t>(depth), '|').append(item.text).append("\n");
        render(item.children, depth + 1, out);
    }
}

TreeSnapshot filled_snapshot() {
    DeviceState state;
    set_entry(state.config, "zona1", "a b");
    set_entry(state.config, "+odd", "+value");  // a key that looks like a node label
    mark_received(state.config, "zona1");
    queue_write(state.config, "zona1", "c");
    state.events.resize(3);
    state.logs.push_back("+log line");
    return copy_tree_snapshot(state);
}

TEST(LazyDataTree, HasTheWholeTreesLabelsAndShape) {
    for (const TreeSnapshot& snapshot : {copy_tree_snapshot(DeviceState{}), filled_snapshot()}) {
        std::string whole;
        render(build_data_tree(snapshot), 0, whole);
        LazyDataTree tree{TreeSnapshot(snapshot)};
        std::string lazy;
        render(tree, LazyDataTree::kRoot, 0, lazy);
        EXPECT_EQ(lazy, whole);
        std::string built;
        render(tree.built_items(), 0, built);
        EXPECT_EQ(built, whole);
    }
}

TEST(LazyDataTree, BuildsNothingBeforeANodeIsOpened) {
    LazyDataTree tree(filled_snapshot());
    EXPECT_EQ(tree.listed_nodes(), 8u);  // the root and the seven top-level nodes
    ASSERT_EQ(tree.child_count(LazyDataTree::kRoot), 7u);
    const LazyDataTree::NodeId cfg = tree.child(LazyDataTree::kRoot, 0);
    EXPECT_EQ(tree.label(cfg), "+cfg");
    EXPECT_TRUE(tree.has_children(cfg));
    EXPECT_EQ(tree.label(tree.child(LazyDataTree::kRoot, 6)), "+logs");
    EXPECT_EQ(tree.listed_nodes(), 8u);

    // Opening "+cfg" lists its entries only, not their children.
    ASSERT_EQ(tree.child_count(cfg), 2u);
    EXPECT_EQ(tree.listed_nodes(), 10u);
    const LazyDataTree::NodeId odd = tree.child(cfg, 0);
    ASSERT_EQ(tree.child_count(odd), 2u);
    const LazyDataTree::NodeId key = tree.child(odd, 0);
    EXPECT_EQ(tree.label(key), "+odd");
    EXPECT_FALSE(tree.has_children(key));  // a key, however it starts
    EXPECT_EQ(tree.label(tree.child(odd, 1)), "'+value'");

    // An empty tree has no nodes at all.
    LazyDataTree none;
    EXPECT_EQ(none.child_count(LazyDataTree::kRoot), 0u);
    EXPECT_FALSE(none.has_children(LazyDataTree::kRoot));
}

}  // namespace
}  // namespace korvan
