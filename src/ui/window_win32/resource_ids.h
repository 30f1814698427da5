// Resource numbers of korvan.exe's icons (app/windows/korvan.rc) and the
// window's command and control ids. Plain #defines: the resource compiler
// reads this file too.
#pragma once

// The application icon (window, tray, About, Start menu).
#define ICON_KORVAN 130
// The twelve list icons, in the order of the list images (record_kinds.h);
// 142 is not used.
#define ICON_OUT_RAW 131
#define ICON_IN_RAW 132
#define ICON_IN_TELEMETRY 133
#define ICON_IN_CONFIG 134
#define ICON_IN_RECEIPT 135
#define ICON_IN_LOG 136
#define ICON_IN_EVENT 137
#define ICON_OUT_COMMAND 138
#define ICON_OUT_RECEIPT 139
#define ICON_OUT_FIRMWARE 140
#define ICON_ERROR 141
#define ICON_OTHER 143
