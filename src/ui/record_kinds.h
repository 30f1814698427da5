// What the debug window shows for each record kind: the image of a list item
// and the viewer's caption and icon. Pure tables, no Qt; the image indexes
// point into the window's list of twelve icons.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvan {

// The four record lists of the window, in tab order.
enum class RecordList { pk7, json, pk7_errors, json_errors };

// Indexes into the twelve list icons.
enum ListImage : int {
    image_out_raw = 0,  // raw data sent by the core (to the device or to the page)
    image_in_raw = 1,   // raw data received by the core
    image_in_telemetry = 2,
    image_in_config = 3,
    image_in_receipt = 4,
    image_in_log = 5,
    image_in_event = 6,
    image_out_command = 7,
    image_out_receipt = 8,
    image_out_firmware = 9,
    image_error = 10,
    image_other = 11,
    image_count = 12,
};

// The image of a record of `kind` in `list`.
int list_image(RecordList list, std::int32_t kind);

// The viewer's caption text for `kind` (UTF-8; empty for an unknown kind)
// and its icon.
std::string_view viewer_caption(std::int32_t kind);
int viewer_image(std::int32_t kind);

// The viewer's window caption: the record's time stamp up to and including the
// first space, then the caption text of its kind.
std::string viewer_title(std::string_view record_text, std::int32_t kind);

// Kinds whose records are text with line ends (telemetry, configuration and
// both web directions): the viewer opens them with CR LF shown as line breaks.
bool shows_line_breaks_first(std::int32_t kind);

}  // namespace korvan
