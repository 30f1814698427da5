#include "ui/window_win32/dialog_template.h"

namespace korvan::win32 {

DialogTemplate::DialogTemplate(const std::wstring& caption, short cx, short cy, DWORD extra_style) {
    // DLGTEMPLATEEX, field by field.
    word(1);       // dlgVer
    word(0xFFFF);  // signature
    dword(0);      // helpID
    dword(0);      // exStyle
    dword(DS_MODALFRAME | DS_SETFONT | DS_SHELLFONT | DS_CENTER | WS_POPUP | WS_CAPTION |
          WS_SYSMENU | extra_style);
    count_at_ = data_.size();
    word(0);  // cDlgItems, counted by add()
    word(0);  // x
    word(0);  // y
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    word(0);  // no menu
    word(0);  // the dialog class
    text(caption);
    word(9);    // point size of the message font
    word(400);  // weight
    word(0);    // italic, charset
    text(L"MS Shell Dlg");
}

void DialogTemplate::add(const wchar_t* window_class, const std::wstring& value, WORD id,
                         DWORD style, short x, short y, short cx, short cy, DWORD ex_style) {
    align();
    dword(0);  // helpID
    dword(ex_style);
    dword(style | WS_CHILD | WS_VISIBLE);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    dword(id);
    text(window_class);
    text(value);
    word(0);  // no creation data
    ++data_[count_at_];
}

INT_PTR DialogTemplate::run(HWND owner, DLGPROC procedure, LPARAM parameter) const {
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                   reinterpret_cast<LPCDLGTEMPLATEW>(data_.data()), owner,
                                   procedure, parameter);
}

void DialogTemplate::align() {
    // Each item starts on a DWORD boundary; data_ holds WORDs from an aligned start.
    if (data_.size() % 2 != 0) {
        data_.push_back(0);
    }
}

void DialogTemplate::word(WORD value) {
    data_.push_back(value);
}

void DialogTemplate::dword(DWORD value) {
    data_.push_back(LOWORD(value));
    data_.push_back(HIWORD(value));
}

void DialogTemplate::text(const std::wstring& value) {
    for (const wchar_t c : value) {
        data_.push_back(static_cast<WORD>(c));
    }
    data_.push_back(0);
}

}  // namespace korvan::win32
