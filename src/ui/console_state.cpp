/*
 * Switches the journals and the shared flags as the debug window is created, shown and hidden;
 * only the exchange journals follow visibility, and the error journals stay on once created.
 */
#include "ui/console_state.h"

#include <string>

#include "core/flags.h"
#include "ui/journal.h"
#include "ui/loaded_files.h"

namespace korvan {

void console_created() {
    console_shown = false;
    pk7_journal.set_enabled(false);
    json_journal.set_enabled(false);
    for (debug_msg* errors : {&pk7_error_journal, &json_error_journal}) {
        if (!errors->is_enabled()) {
            errors->set_enabled(true);
        }
    }
    file_capture = false;
}

void console_shown_now() {
    console_shown = true;
    pk7_journal.set_enabled(true);
    json_journal.set_enabled(true);
    // File text captured so far is taken out and thrown away.
    std::string discarded;
    take_loaded_files(discarded);
}

void console_hidden_now() {
    console_shown = false;
    pk7_journal.set_enabled(false);
    json_journal.set_enabled(false);
}

}  // namespace korvan
