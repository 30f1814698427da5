#include <windows.h>
// Need the types of windows.h first.
#include <shellapi.h>

#include <cstdlib>

#include "platform/command_line.h"
#include "platform/wide_text_win32.h"

namespace korvan::platform {
namespace {

UINT console_code_page_before = 0;

void restore_console_code_page() {
    SetConsoleOutputCP(console_code_page_before);
}

}  // namespace

Utf8Arguments::Utf8Arguments(int argc, const char* const* argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        texts_.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) {
            texts_.push_back(utf8_of_wide(wide[i]));
        }
        LocalFree(wide);
    }
    point_at_texts();
}

void use_utf8_console() {
    // The console belongs to the command prompt the program may have been
    // started from: its code page is given back at the end.
    console_code_page_before = GetConsoleOutputCP();
    if (console_code_page_before != 0 && console_code_page_before != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(restore_console_code_page);
    }
}

}  // namespace korvan::platform
