// Dialog templates built in memory: the window's small dialogs are laid out
// here in dialog units, so they follow the system font and scale with the
// monitor's DPI like any dialog, without a resource script.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace korvan::win32 {

class DialogTemplate {
  public:
    // A modal dialog box of cx by cy dialog units with the message font.
    DialogTemplate(const std::wstring& caption, short cx, short cy, DWORD extra_style = 0);

    // `window_class` is a predefined class name ("BUTTON", "EDIT", "STATIC", ...).
    void add(const wchar_t* window_class, const std::wstring& text, WORD id, DWORD style, short x,
             short y, short cx, short cy, DWORD ex_style = 0);

    // Runs the dialog modally; the result of EndDialog.
    INT_PTR run(HWND owner, DLGPROC procedure, LPARAM parameter) const;

  private:
    void align();
    void word(WORD value);
    void dword(DWORD value);
    void text(const std::wstring& value);

    std::vector<WORD> data_;
    std::size_t count_at_ = 0;  // index of the item count
};

}  // namespace korvan::win32
