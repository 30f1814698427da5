// How each long exchange with the device ended, as the status report shows it
// in its "statusready" texts, so that the page never takes an interrupted or
// refused transfer for a finished one:
//
//   rcfg  configuration read or write   "1" running, "2" finished, "4" failed
//   rmsg  events read                   "1" requested, "2" ended, "4" failed
//                                        ("0" once the page fetched the events)
//   rlog  logs read                     "1" requested, "2" ended, "4" failed
//                                        ("0" stopped, or the device has none)
//   rupd  file upload                   "1" running, "2" the device's success,
//                                        "4" failed, "3" every block taken but
//                                        the link lost before any verdict
//
// A "3" or "4" survives the resets that follow a lost port (device_state.h)
// until the next transfer of its kind starts.
//
// start_transfer runs on the server thread before the query is answered; the
// rest on the link thread. The texts are written under data_lock; the running
// flags and the read watch are atomics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

struct DeviceState;

enum class Transfer { config_read, config_write, events, logs, upload };

// A read that gets no packet of its own for this long has failed. A device
// answers a read within a second; the margin covers one busy with a radio
// exchange or a slow USB hub. Telemetry does not count: it flows on whether or
// not the read is served.
constexpr std::uint64_t kReadSilenceMs = 10000;

// The transfer's text becomes "1" and its read watch starts now. A read
// starts with nothing announced: the count of the last one is forgotten.
void start_transfer(Transfer transfer);
// Counts the starts of `transfer`: packets of one read share a number.
std::uint64_t transfer_serial(Transfer transfer);
// A read ended: "2" when the device sent as many items as it announced,
// else "4" and the journal line "<read> incomplete: expected N <items>, got M"
// (N "?" when no count was announced). True when complete. A read no longer
// running keeps its outcome.
bool end_counted_read(DeviceState& state, Transfer transfer, std::int64_t announced,
                      std::int64_t got, const char* items);
// A read that cannot complete any more: "4" and "<read> incomplete: <why>".
void fail_read(DeviceState& state, Transfer transfer, const std::string& why);
// A packet that belongs to a running read arrived: its watch starts again.
void note_transfer_packet(Transfer transfer);
// The transfer ended; `outcome` becomes its text in `state`.
void end_transfer(DeviceState& state, Transfer transfer, std::string_view outcome);
bool transfer_running(Transfer transfer);

// The page fetched the events report: "0", unless the read failed ("4" stays).
void note_events_fetched(DeviceState& state);

// Every block of the running upload has the device's OK; only its verdict is
// still awaited.
void note_upload_delivered();

// Reads that saw no packet for kReadSilenceMs fail: "4", a journal line, and
// the link status back to what the device's state says.
void watch_read_silence();

// The port was closed, lost or replaced: every running transfer fails ("3" for
// an upload whose blocks were all taken).
void fail_transfers_on_link_loss();

// Back to nothing running (tests).
void reset_transfers();

}  // namespace korvan
