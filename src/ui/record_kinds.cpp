/*
 * Maps a list and a record kind to an index into the window's twelve list icons. The PK7 list has
 * an image for each of its kinds, while the other lists depend only on direction or on being an
 * error list.
 */
#include "ui/record_kinds.h"

#include "ui/journal.h"

namespace korvan {

int list_image(RecordList list, std::int32_t kind) {
    switch (list) {
        case RecordList::pk7:
            switch (kind) {
                case kind_pk7_out_raw:
                    return image_out_raw;
                case kind_pk7_out_command:
                    return image_out_command;
                case kind_pk7_out_receipt:
                    return image_out_receipt;
                case kind_pk7_out_firmware:
                    return image_out_firmware;
                case kind_pk7_in_raw:
                    return image_in_raw;
                case kind_pk7_in_telemetry:
                    return image_in_telemetry;
                case kind_pk7_in_config:
                    return image_in_config;
                case kind_pk7_in_receipt:
                    return image_in_receipt;
                case kind_pk7_in_log:
                    return image_in_log;
                case kind_pk7_in_event:
                    return image_in_event;
                default:
                    return image_other;
            }
        case RecordList::json:
            // Only kind_json_in counts as inbound here; any other kind in the JSON list, unknown
            // ones included, gets the outbound image.
            return kind == kind_json_in ? image_in_raw : image_out_raw;
        case RecordList::pk7_errors:
        // Every record of an error list shows the error image, whatever its kind.
        case RecordList::json_errors:
            return image_error;
    }
    return image_other;
}

}  // namespace korvan
