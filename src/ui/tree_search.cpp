#include "ui/tree_search.h"

namespace korvan {
namespace {

constexpr std::size_t kNoChild = TreeStep::kNoChild;

bool matches(const TreeItem& item, const std::string& needle) {
    return find_text(item.text, needle, 0, true) != std::string_view::npos;
}

}  // namespace

TreeStep TreeSearch::press(const std::vector<TreeItem>& items) {
    if (active_) {
        return find_next(items, SearchMessage::finished);
    }
    TreeStep step;
    if (!items.empty()) {
        step.dialog = {true, false};
    }
    return step;
}

TreeStep TreeSearch::entered(SearchMemory& memory, const std::vector<TreeItem>& items,
                             std::string_view text) {
    // The dialog shows no case box: it reads as unticked, and the tree search
    // ignores case all the same.
    if (items.empty() || !remember_search(memory, text, false)) {
        return {};
    }
    needle_ = memory.last_search_upper;
    active_ = false;
    return find_next(items, SearchMessage::not_found);
}

// Order of the walk: each top-level item, then its direct children. A search
// under way resumes after the last match; a new one starts at the first item.
TreeStep TreeSearch::find_next(const std::vector<TreeItem>& items, SearchMessage miss) {
    std::size_t top = 0;
    std::size_t child = kNoChild;
    if (active_) {
        top = top_;
        child = child_;
        const std::size_t children = top < items.size() ? items[top].children.size() : 0;
        const std::size_t next = child == kNoChild ? 0 : child + 1;
        if (next < children) {
            child = next;
        } else {
            ++top;
            child = kNoChild;
        }
    }
    for (; top < items.size(); ++top, child = kNoChild) {
        const TreeItem& item = items[top];
        if (child == kNoChild) {
            if (matches(item, needle_)) {
                break;
            }
            child = 0;
        }
        for (; child < item.children.size(); ++child) {
            if (matches(item.children[child], needle_)) {
                break;
            }
        }
        if (child < item.children.size()) {
            break;
        }
    }
    TreeStep step;
    if (top >= items.size()) {
        active_ = false;
        step.message = miss;
        return step;
    }
    active_ = true;
    top_ = top;
    child_ = child;
    step.select = true;
    step.top = top;
    step.child = child;
    return step;
}

}  // namespace korvan
