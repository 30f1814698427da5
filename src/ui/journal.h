// Debug journals: the hand-over point between the worker threads and the debug
// window. A worker renders what it sent, received or failed at into one stamped
// text line and appends it to one of four process-wide journals; the window (or
// the headless main loop) drains them with take_all.
//
// Each journal has its own lock, which guards its records, `enabled` and its
// kind switches. Nothing else is ever taken while a journal's lock is held, so
// posting is safe with data_lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace korvan {

enum RecordKind : std::int32_t {
    kind_pk7_out_raw = 1,
    kind_pk7_out_command = 2,
    kind_pk7_out_receipt = 3,
    kind_pk7_out_firmware = 4,
    kind_pk7_in_raw = 5,
    kind_pk7_in_telemetry = 6,
    kind_pk7_in_config = 7,
    kind_pk7_in_receipt = 8,
    kind_pk7_in_log = 9,
    kind_pk7_in_event = 10,
    kind_json_out = 11,
    kind_json_in = 12,
    kind_pk7_error = 13,
    kind_json_error = 14,
};

// How a record's text is encoded. Set by the poster, which knows what it holds
// (the device side writes Windows-1251, the web side UTF-8); never guessed from
// the bytes, since many UTF-8 texts are also valid Windows-1251.
enum class TextEncoding : std::uint8_t { cp1251, utf8 };

struct DebugRecord {
    DebugRecord() = default;
    DebugRecord(std::int32_t kind_, std::string text_,
                TextEncoding encoding_ = TextEncoding::cp1251, std::string bytes_ = {})
        : kind(kind_), text(std::move(text_)), encoding(encoding_), bytes(std::move(bytes_)) {}

    std::int32_t kind = 0;
    std::string text;  // time stamp, then the rendered content, in `encoding`
    TextEncoding encoding = TextEncoding::cp1251;
    // Byte records only: the bytes as they went over the port, so the hex view
    // can tell a CR byte from a device text that reads "<0d>". Empty for text
    // records, whose bytes are their text after the stamp.
    std::string bytes;
};

// "hh:mm:ss.mmm" and two spaces.
std::string time_stamp(const platform::TimeOfDay& time);

// `text` with the value after every "pass=" (up to '&', a blank or a line end)
// replaced by "***": passwords never reach a journal record.
std::string mask_passwords(std::string_view text);

// Device bytes as readable text: the frame's start and end bytes as <START> and
// <END>, printable ASCII and Cyrillic letters as themselves, the rest as <hh>.
// Renders the first `max_shown` bytes (0: all) and marks a cut with "...".
std::string render_bytes(const std::uint8_t* bytes, std::size_t length, std::size_t max_shown);

class debug_msg {
  public:
    virtual ~debug_msg() = default;

    // Appends a byte record (rendered, Windows-1251, the bytes kept beside the
    // rendering); dropped while disabled or when the kind's switch is off.
    void add(std::int32_t kind, const std::uint8_t* bytes, std::size_t length,
             std::size_t max_shown = 0);
    // Appends a text record in `encoding`, unchanged but for masked passwords;
    // dropped while disabled.
    void add_text(std::int32_t kind, std::string_view text, TextEncoding encoding);

    // Moves every record into `out` (replacing its content) when enabled; leaves
    // `out` untouched when disabled.
    void take_all(std::vector<DebugRecord>& out);

    // Enabling empties the journal first; disabling only stops new records.
    void set_enabled(bool enabled);
    bool is_enabled() const;

    // Whether a record of `kind` would be kept now (its switch, read under the lock).
    bool kind_enabled(std::int32_t kind) const;

  protected:
    // Called with the lock held. Journals without switches accept every kind.
    virtual bool switch_on_locked(std::int32_t /*kind*/) const { return true; }

    mutable std::mutex lock_;

  private:
    std::vector<DebugRecord> records_;
    bool enabled_ = false;
};

// Journal of device exchanges, kinds 1 to 10, one switch per kind.
class pk7_msg final : public debug_msg {
  public:
    // `index` 0..9 is kind - 1.
    void set_kind_enabled(bool value, int index);

  protected:
    bool switch_on_locked(std::int32_t kind) const override;

  private:
    bool switches_[10] = {};
};

// Journal of web exchanges, kinds 11 and 12.
class json_msg final : public debug_msg {
  public:
    // `index` 0 is kind 11 (answers), 1 is kind 12 (requests).
    void set_kind_enabled(bool value, int index);

  protected:
    bool switch_on_locked(std::int32_t kind) const override;

  private:
    bool switches_[2] = {};
};

extern pk7_msg pk7_journal;
extern json_msg json_journal;
extern debug_msg pk7_error_journal;
extern debug_msg json_error_journal;

// The posting rule for exchange records: nothing while the window is hidden
// (checked first, without a lock), nothing while the kind's switch is off.
bool should_post(const debug_msg& journal, std::int32_t kind);

// Exchange records through the posting rule.
void post_bytes(debug_msg& journal, std::int32_t kind, const std::uint8_t* bytes,
                std::size_t length);
void post_text(debug_msg& journal, std::int32_t kind, std::string_view text, TextEncoding encoding);

// Error lines are collected whether or not the window is shown. The device
// side's texts are Windows-1251 and the web side's UTF-8 unless the poster
// says otherwise (a file path in a device-side line is UTF-8).
void pk7_error(std::string_view text, TextEncoding encoding = TextEncoding::cp1251);  // kind 13
void json_error(std::string_view text, TextEncoding encoding = TextEncoding::utf8);   // kind 14

}  // namespace korvan
