/*
 * Translates clicks on the debug window's filter boxes into box states and the twelve kind
 * switches of FilterState, and copies those switches into the two exchange journals. Each device
 * group's kinds run on from first_kind in the same order as its boxes run on from the raw box, and
 * click_filter_box and apply_master depend on that parallel order. The journals see a change only
 * once apply_switches is called.
 */
#include "ui/filter_boxes.h"

#include "ui/journal.h"

namespace korvan {
namespace {

struct Group {
    FilterBox master;
    FilterBox first;  // the raw-bytes box; the decoded kinds follow it
    int count;        // boxes after the master, raw box included
    std::int32_t first_kind;
};

// A box's offset from `first` plus first_kind is its kind: sent boxes 1 to 4 give kinds 1 to 4,
// and received_config (offset 2) gives kind 7.
constexpr Group kSent{FilterBox::sent_master, FilterBox::sent_raw, 4, 1};
constexpr Group kReceived{FilterBox::received_master, FilterBox::received_raw, 6, 5};

int index(FilterBox box) {
    return static_cast<int>(box);
}

const Group* group_of(FilterBox box) {
    for (const Group* group : {&kSent, &kReceived}) {
        const int offset = index(box) - index(group->first);
        if (box == group->master || (offset >= 0 && offset < group->count)) {
            return group;
        }
    }
    return nullptr;
}

void set_box(FilterState& state, int box, bool checked, std::int32_t kind) {
    state.checked[box] = checked;
    state.switches[kind - 1] = checked;
}

void apply_master(FilterState& state, const Group& group) {
    const bool master_on = state.checked[index(group.master)];
    for (int i = 0; i < group.count; ++i) {
        state.switches[group.first_kind + i - 1] =
            master_on && state.checked[index(group.first) + i];
    }
}

}  // namespace

void click_filter_box(FilterState& state, FilterBox box, bool now_checked) {
    state.checked[index(box)] = now_checked;
    if (box == FilterBox::json_out || box == FilterBox::json_in) {
        // json_out (box 12) sets switch 10, which is kind 11; json_in sets switch 11, which is
        // kind 12.
        state.switches[index(box) - index(FilterBox::json_out) + 10] = now_checked;
        return;
    }
    const Group* group = group_of(box);
    if (group == nullptr) {
        return;
    }
    if (box == group->master) {
        apply_master(state, *group);
        return;
    }
    const int offset = index(box) - index(group->first);
    // A decoded kind sets only its own box and switch; the master and the raw box are left as they
    // are.
    if (offset != 0) {
        state.switches[group->first_kind + offset - 1] = now_checked;
        return;
    }
    // Raw bytes and decoded packets exclude each other.
    state.switches[group->first_kind - 1] = now_checked;
    // Ticking raw unticks every decoded box of the group and turns its switch off; unticking raw
    // ticks them all and turns them on.
    for (int i = 1; i < group->count; ++i) {
        set_box(state, index(group->first) + i, !now_checked, group->first_kind + i);
    }
}

void reapply_masters(FilterState& state) {
    apply_master(state, kSent);
    apply_master(state, kReceived);
}

void apply_switches(const FilterState& state) {
    for (int i = 0; i < 10; ++i) {
        pk7_journal.set_kind_enabled(state.switches[i], i);
    }
    json_journal.set_kind_enabled(state.switches[10], 0);
    json_journal.set_kind_enabled(state.switches[11], 1);
}

}  // namespace korvan
