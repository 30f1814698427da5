#include "platform/console.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/wide_text_win32.h"

namespace korvan::platform {
namespace {

// A handle the process was given as a stream: a file, a pipe or a console.
bool stream_given(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
    const bool out_given = stream_given(STD_OUTPUT_HANDLE);
    const bool err_given = stream_given(STD_ERROR_HANDLE);
    if (out_given && err_given) {
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;  // started from the menu or Explorer: nobody reads the streams
    }
    if (!out_given && std::freopen("CONOUT$", "w", stdout) != nullptr) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (!err_given && std::freopen("CONOUT$", "w", stderr) != nullptr) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void show_start_message(std::string_view text) {
    MessageBoxW(nullptr, wide_of_utf8(text).c_str(), L"", MB_OK);
}

}  // namespace korvan::platform
