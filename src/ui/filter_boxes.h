// The record filters of the debug window: fourteen check boxes that decide
// which exchange kinds the journals record at all. Two groups (sent to and
// received from the device) each have a master box and, first in the group, a
// raw-bytes box that excludes the group's decoded kinds; the two web boxes
// stand alone. UI thread only; the switches reach the journals under their
// own locks.
#pragma once

#include <array>
#include <cstdint>

namespace korvan {

enum class FilterBox : int {
    sent_master,
    sent_raw,
    sent_commands,
    sent_receipts,
    sent_firmware,
    received_master,
    received_raw,
    received_telemetry,
    received_config,
    received_receipts,
    received_logs,
    received_events,
    json_out,
    json_in,
};
constexpr int kFilterBoxCount = 14;

struct FilterState {
    std::array<bool, kFilterBoxCount> checked{};  // by FilterBox
    std::array<bool, 12> switches{};              // kinds 1 to 12, index kind - 1

    bool is_checked(FilterBox box) const { return checked[static_cast<int>(box)]; }
    bool switch_on(std::int32_t kind) const { return switches[kind - 1]; }
};

// `box` was clicked and is now `now_checked`: updates the boxes the rules tick
// or untick with it and the switches.
void click_filter_box(FilterState& state, FilterBox box, bool now_checked);

// Applies both master boxes to their groups' switches again (as when the
// device tab is chosen): a master that is off turns its group's kinds off, one
// that is on restores exactly the ticked kinds.
void reapply_masters(FilterState& state);

// Writes every switch into pk7_journal and json_journal.
void apply_switches(const FilterState& state);

}  // namespace korvan
