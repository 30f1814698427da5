/*
 * Keeps one shared text buffer under its own mutex: capture appends while both flags are set, and
 * take hands the whole buffer over and leaves it empty.
 */
#include "ui/loaded_files.h"

#include <mutex>

#include "core/flags.h"

namespace korvan {
namespace {

std::mutex loaded_files_lock;
std::string loaded_files_text;

}  // namespace

void capture_loaded_file(std::string_view text) {
    if (!console_shown || !file_capture) {
        return;
    }
    std::lock_guard hold(loaded_files_lock);
    loaded_files_text.append(text);
}

bool take_loaded_files(std::string& out) {
    std::lock_guard hold(loaded_files_lock);
    if (loaded_files_text.empty()) {
        return false;
    }
    out = std::move(loaded_files_text);
    // A moved-from string's contents are unspecified, so it is emptied explicitly.
    loaded_files_text.clear();
    return true;
}

}  // namespace korvan
