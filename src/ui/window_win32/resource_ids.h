// Resource numbers of korvan.exe's icons (app/windows/korvan.rc) and the
// window's command and control ids. Plain #defines: the resource compiler
// reads this file too.
#pragma once

// The application icon (window, tray, About, Start menu).
#define IDI_KORVAN 130
// The twelve list icons, in the order of the list images (record_kinds.h);
// 142 is not used.
#define IDI_OUT_RAW 131
#define IDI_IN_RAW 132
#define IDI_IN_TELEMETRY 133
#define IDI_IN_CONFIG 134
#define IDI_IN_RECEIPT 135
#define IDI_IN_LOG 136
#define IDI_IN_EVENT 137
#define IDI_OUT_COMMAND 138
#define IDI_OUT_RECEIPT 139
#define IDI_OUT_FIRMWARE 140
#define IDI_ERROR 141
#define IDI_OTHER 143
