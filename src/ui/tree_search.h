// Search in the data structure tree (the sixth tab). The walk covers the
// top-level items in order and, after each, its direct children; deeper items
// are never tested. Case is always ignored (the dialog shows no case box). A
// cursor on the last match lets F3 go on from there.
//
// Window thread only, no lock: the search reads the items the window built
// the tree from (build_data_tree), so item (top, child) here is
// topLevelItem(top)->child(child) there.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ui/data_tree.h"
#include "ui/text_search.h"

namespace korvan {

// What a tree search asks of the window.
struct TreeStep {
    DialogRequest dialog;
    bool select = false;  // select the item, repaint the tree, give it the focus
    std::size_t top = 0;
    std::size_t child = kNoChild;  // kNoChild: the top-level item itself
    SearchMessage message = SearchMessage::none;

    static constexpr std::size_t kNoChild = static_cast<std::size_t>(-1);
};

class TreeSearch {
  public:
    // F3 or F7. With a search under way: the next match, or "Поиск завершен"
    // (and the next press asks again). Otherwise an empty tree does nothing and
    // a non-empty one asks for the text, without the case box.
    TreeStep press(const std::vector<TreeItem>& items);

    // The dialog was left with OK: the walk starts again from the first item;
    // nothing found is "Строка не найдена". An empty text does nothing.
    TreeStep entered(SearchMemory& memory, const std::vector<TreeItem>& items,
                     std::string_view text);

    // A tab change or a rebuilt tree: no search under way.
    void reset() { active_ = false; }
    bool active() const { return active_; }

  private:
    TreeStep find_next(const std::vector<TreeItem>& items, SearchMessage miss);

    std::string needle_;
    bool active_ = false;
    std::size_t top_ = 0;
    std::size_t child_ = TreeStep::kNoChild;
};

}  // namespace korvan
