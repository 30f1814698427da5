#include <windows.h>

#include "platform/drives.h"
#include "platform/wide_text_win32.h"

namespace korvan::platform {

// The drive letters the system reports, A to Z; `sources` describes a Linux
// machine and is not read here.
std::vector<Drive> removable_drives(const DriveSources& /*sources*/) {
    std::vector<Drive> drives;
    const DWORD present = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if ((present & (DWORD{1} << letter)) == 0) {
            continue;
        }
        const char name[3] = {static_cast<char>('A' + letter), ':', '\0'};
        const char root[4] = {name[0], ':', '\\', '\0'};
        if (GetDriveTypeA(root) != DRIVE_REMOVABLE) {
            continue;
        }
        // The wide call gives the label whatever the system's code page is.
        wchar_t label[128] = {};
        const wchar_t wide_root[4] = {static_cast<wchar_t>(root[0]), L':', L'\\', L'\0'};
        if (!GetVolumeInformationW(wide_root, label, 128, nullptr, nullptr, nullptr, nullptr, 0)) {
            label[0] = L'\0';
        }
        drives.push_back({name, utf8_of_wide(label)});
    }
    return drives;
}

}  // namespace korvan::platform
