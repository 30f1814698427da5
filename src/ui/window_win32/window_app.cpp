/*
 * Starts the debug window: builds a KorvanWnd and runs its loop, or writes a line to standard
 * error and returns when it got no window handle.
 */
#include "ui/window_win32/window_app.h"

#include <cstdio>

#include "ui/window_win32/korvan_wnd.h"

namespace korvan::win32 {

void run_window() {
    KorvanWnd window;
    if (window.hwnd() == nullptr) {
        std::fprintf(stderr, "Korvan cannot show its window here; it goes on without it\n");
        return;
    }
    window.run();
}

}  // namespace korvan::win32
