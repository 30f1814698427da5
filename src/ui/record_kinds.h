// The image of each record kind in the debug window's lists. A pure table, no
// Qt; the indexes point into the window's twelve list icons.
#pragma once

#include <cstdint>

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

}  // namespace korvan
