// The stand-in device's behaviour, without any input or output of its own:
// bytes from the host go in through receive(), time passes through tick(), and
// the bytes the device puts on the wire come out of take_output(). This keeps
// every rule testable byte by byte with a made-up clock; the simulator runs it
// on a pseudo-terminal.
//
// Not thread-safe: the simulator calls it only with its own lock held.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/cipher.h"
#include "devsim/device_config.h"
#include "devsim/frame.h"
#include "devsim/records.h"
#include "devsim/telemetry.h"

namespace korvan::devsim {

// Ways to misbehave, settable at any time. Counters ("every n-th") count from
// the moment the device was made; 0 switches a fault off.
struct Faults {
    int drop_receipt_every = 0;          // every n-th receipt the device owes is not sent
    std::uint32_t receipt_delay_ms = 0;  // receipts leave this much later
    // Above receipt_delay_ms: each receipt is late by a random delay in
    // [receipt_delay_ms, receipt_delay_max_ms] (drawn from the seed).
    std::uint32_t receipt_delay_max_ms = 0;
    int duplicate_receipt_every = 0;  // every n-th receipt goes out twice, the copy 50 ms later
    int lose_incoming_every = 0;      // every n-th packet from the host never arrives
    int lose_outgoing_every = 0;      // every n-th write of the device's own packets is lost
    int stray_result_at_block = 0;    // the upload's result also goes out after block n
    int slow_ack_every = 0;           // every n-th firmware block's receipt is held back
    std::uint32_t slow_ack_ms = 0;    // by this much (a flash erase)
    bool silent = false;              // sends nothing and ignores what arrives
    int corrupt_every = 0;            // every n-th packet gets its middle wire byte changed
    int wrong_length_every = 0;       // every n-th packet declares one byte too many
    int encrypted_mark_every = 0;     // every n-th packet carries "1" as its length mark
    bool refuse_password = false;     // every login is answered "AN3"
    bool unplug = false;              // the simulator closes its side of the line
    std::string keep_value_of;        // a landed write leaves this key as it was
};

struct DeviceSettings {
    std::string password = "123456";
    std::string type;  // model code; empty: "td" of the configuration
    std::string ident = "DEVSIM0001";
    std::string module_version = "2.10";    // when the template carries no SV line
    std::string firmware_result = "UR0-1";  // answer after an upload; empty: none
    bool require_login = true;
    std::uint32_t telemetry_period_ms = 1000;  // 0: no telemetry
    std::uint32_t receipt_timeout_ms = 1000;   // wait for the host's receipt
    int send_tries = 3;                        // writes of one packet in all
    std::uint32_t restart_ms = 2000;           // silence after "RE" and "FR"
    std::uint32_t seed = 1;                    // drives the telemetry's wandering
    std::uint64_t clock_start = 0;             // device clock at creation, seconds since 1970
    int log_count = 30;
    int event_count = 20;
    SubstitutionTable cipher_table{};
};

// Counts for tests and for the executable's summary.
struct DeviceStats {
    int packets_sent = 0;      // first writes of the device's own packets
    int resends = 0;           // further writes after a missing or negative receipt
    int packets_given_up = 0;  // packets dropped after their last try
    int receipts_dropped = 0;  // receipts held back by the drop fault
    int receipts_duplicated = 0;
    int packets_lost_in = 0;   // host packets the lose fault swallowed
    int packets_lost_out = 0;  // own packet writes the lose fault swallowed
    int logins_accepted = 0;
    int logins_refused = 0;
    std::size_t firmware_bytes = 0;  // image bytes of the last completed upload
    int firmware_uploads = 0;
};

class Device {
  public:
    Device(DeviceSettings settings, DeviceConfig config, std::uint64_t now_ms);

    // The host opened the line; telemetry starts with the next tick.
    void connect(std::uint64_t now_ms);
    // The host closed the line: whatever waits to be sent is dropped and the
    // login ends, as on a real device whose USB session ends.
    void disconnect();
    bool connected() const { return connected_; }

    void receive(const std::uint8_t* bytes, std::size_t length, std::uint64_t now_ms);
    void tick(std::uint64_t now_ms);
    // The wire bytes produced since the last call.
    Bytes take_output();

    void set_faults(const Faults& faults) { faults_ = faults; }
    const Faults& faults() const { return faults_; }

    const DeviceConfig& config() const { return config_; }
    bool logged_in() const { return logged_in_; }
    const std::string& password() const { return password_; }
    const DeviceStats& stats() const { return stats_; }
    const std::vector<EventRecord>& events() const { return events_; }
    // The device clock in seconds since 1970; journal records keep its low 32 bits.
    std::uint64_t unix_time(std::uint64_t now_ms) const;

  private:
    struct Outgoing {
        char type = 'F';
        Bytes payload;
        bool log_transfer = false;  // dropped by "LS"
    };

    void handle_packet(const Bytes& packet, std::uint64_t now_ms);
    void handle_receipt(const Bytes& packet, std::uint64_t now_ms);
    void handle_command(const std::string& text, std::uint64_t now_ms);
    void handle_block(const Bytes& payload, std::uint64_t now_ms);
    void handle_login(const Bytes& sealed);
    void handle_firmware(bool first, std::uint8_t kind, std::uint8_t number, std::size_t size);
    void finish_firmware();

    void owe_receipt(std::string_view content, std::uint64_t now_ms, std::uint32_t extra_ms = 0);
    void ok(std::uint64_t now_ms) { owe_receipt("0005A", now_ms); }
    void refuse(char digit, std::uint64_t now_ms);
    void queue(char type, Bytes payload, bool log_transfer = false) {
        outbox_.push_back({type, std::move(payload), log_transfer});
    }
    void write_packet(const Outgoing& packet);
    void resend_or_give_up(std::uint64_t now_ms);
    void end_exchange();
    void restart(bool factory, std::uint64_t now_ms);

    void queue_config_read();
    void queue_logs();
    void stop_logs();
    void queue_events();
    void note(std::uint16_t event, std::uint8_t status, const std::string& log_text,
              std::uint64_t now_ms);
    std::string reported_type() const;

    DeviceSettings settings_;
    DeviceConfig config_;
    DeviceConfig factory_config_;
    std::string password_;
    Faults faults_;
    DeviceStats stats_;
    std::uint64_t start_ms_;

    bool connected_ = false;
    bool logged_in_ = false;
    std::uint64_t restart_until_ = 0;  // silent restart in progress until then
    std::uint64_t next_telemetry_ = 0;

    FrameReader reader_;
    std::deque<std::pair<std::uint64_t, Bytes>> receipts_;  // due time, wire frame
    std::deque<Outgoing> outbox_;
    bool awaiting_receipt_ = false;
    Outgoing outstanding_;
    int tries_ = 0;
    std::uint64_t sent_at_ = 0;
    Bytes output_;
    int receipts_owed_ = 0;
    int packets_written_ = 0;
    int packets_received_ = 0;
    std::uint64_t last_receipt_due_ = 0;  // receipts leave in the order they are owed
    std::uint64_t random_state_;          // the random receipt delays

    std::vector<std::pair<std::string, std::string>> staged_;  // lines of a write before "EC"
    bool firmware_active_ = false;
    std::uint8_t firmware_kind_ = 0;
    std::uint8_t firmware_next_ = 0;
    std::size_t firmware_size_ = 0;

    Telemetry telemetry_;
    std::vector<LogRecord> logs_;
    std::vector<EventRecord> events_;
};

}  // namespace korvan::devsim
