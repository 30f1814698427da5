// The usable-port list the status report shows, kept between polls so that no
// request waits for a listing. The port watch thread lists afresh while the
// list is being read: once a second, and soon after a change of the device
// folder or after this program let its own port go. A listing walks the open
// files of every process, which grows with the machine, so after each one the
// watch waits at least fifty times as long as it took before the next
// periodic one (a change still gets one within a second). While a device
// answers nobody reads the list, so no listing runs beside a working link.
//
// Readers (server thread, whichever thread runs a full reset) only copy the
// text. The kept text and the schedule sit under one leaf lock, held only to
// copy or store; the listing itself runs outside it.
#pragma once

#include <cstdint>
#include <string>

namespace korvan {

// When the kept list is listed afresh: plain rules over clock readings, so that
// they are tested without waiting.
class PortRefreshSchedule {
  public:
    static constexpr std::uint64_t kPeriodMs = 1000;
    // A listing that took d ms is followed by at least kCostShare * d ms
    // without a periodic one.
    static constexpr std::uint64_t kCostShare = 50;
    // Changes come in bursts (a new node, then its access rights): the
    // listing waits this long after the latest one.
    static constexpr std::uint64_t kSettleMs = 100;
    static constexpr std::uint64_t kNever = UINT64_MAX;

    // Taken when a listing starts, given back to listed(): a change noted
    // while the listing ran is still pending after it.
    std::uint64_t changes_seen() const { return changes_; }
    // A listing ran from `started_ms` to `ended_ms`.
    void listed(std::uint64_t started_ms, std::uint64_t ended_ms, std::uint64_t changes_seen);
    // Someone took the list; true when it is the first take since the listing.
    bool read();
    // The ports may have changed (device folder, our own port let go).
    void changed(std::uint64_t now_ms);
    bool due(std::uint64_t now_ms) const;
    // How long until time alone makes it due; kNever when only a read can.
    std::uint64_t wait_ms(std::uint64_t now_ms) const;

  private:
    std::uint64_t listed_at_ = 0;       // when the last listing ended
    std::uint64_t quiet_ms_ = 0;        // kCostShare times its length
    bool read_ = false;                 // taken since the last listing
    std::uint64_t changes_ = 0;         // changes noted so far
    std::uint64_t listed_changes_ = 0;  // of which the last listing saw
    std::uint64_t changed_at_ = 0;      // when the latest came
};

// The kept list (quoted names joined by commas); notes the read and wakes the
// watch when a refresh is due.
std::string kept_port_list();
// Lists now on the calling thread and keeps the result (start-up, a change of
// the discovery setup). A background listing begun before is then dropped.
void refresh_port_list();
// The ports may have changed: the next refresh comes as soon as the schedule
// allows.
void note_ports_changed();

// The port watch thread's body: refreshes the kept list as scheduled, on the
// link clock, until stop_flag. The device folder of the discovery setup at
// its start is watched for changes.
int port_watch_main();
// Ends the watch's current wait (after stop_flag was set, or a test moved its clock).
void wake_port_watch();
// Listings the watch has made, changes noted, and whether it watches yet (for tests).
std::uint64_t port_watch_listings();
std::uint64_t port_changes_noted();
bool port_watch_running();

}  // namespace korvan
