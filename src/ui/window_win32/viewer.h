// The record viewer of the Windows window ("Просмотр"): a resizable modal
// dialog with the record in a read-only edit, the line-break box and ОК. What
// it shows and where its F3/F7 search goes is RecordViewer's; this only draws.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/record_viewer.h"
#include "ui/text_search.h"

namespace korvan::win32 {

enum ViewerControl : WORD {
    id_viewer_edit = 1000,
    id_viewer_breaks = 1001,
    id_viewer_hex_box = 1002,
    id_viewer_hex = 1003,
};

// Runs the viewer over `viewer` with the list's `font` until it is closed.
// `posted` are the records as the journal gave them, one for each record of
// the viewer, for its hex view ("Байты (HEX)"); without them there is none.
void run_viewer(HWND owner, RecordViewer viewer, SearchMemory& memory, HFONT font,
                std::vector<DebugRecord> posted = {});

}  // namespace korvan::win32
