#include "ui/window_win32/window_app.h"

#include "ui/window_win32/korvan_wnd.h"

namespace korvan::win32 {

void run_window() {
    KorvanWnd window;
    window.run();
}

}  // namespace korvan::win32
