/*
 * The Qt side of the shared search flow: the prompt and the message helpers convert between the
 * Windows-1251 strings of the search logic and QString, and select_in_edit turns byte offsets into
 * the shown text into positions in the edit's document.
 */
#include "ui/window/search_prompts.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "ui/window/enter_dlg.h"
#include "ui/window/modal.h"
#include "ui/window/text_codec.h"

namespace korvan::window {

bool ask_search_text(QWidget* parent, const SearchMemory& memory, const DialogRequest& request,
                     std::string& text, bool& ignore_case) {
    // A step that does not ask for the dialog returns false and leaves text and ignore_case
    // untouched.
    if (!request.open) {
        return false;
    }
    const EnteredLine line = ask_line(parent, from_cp1251(search_dialog_caption()),
                                      from_cp1251(memory.last_search), request.case_box);
    if (!line.accepted) {
        return false;
    }
    text = to_cp1251(line.text);
    ignore_case = line.ignore_case;
    return true;
}

void show_search_message(QWidget* parent, SearchMessage message) {
    if (message == SearchMessage::none) {
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), from_cp1251(search_message_text(message)),
                    QMessageBox::Ok, parent);
    exec_modal(box);
}

namespace {

// Counts the CR LF pairs that start before pos, and each one moves the position back by one.
// Example: for "a\r\nb" and pos 3 (the b), the pair at 1 is counted, so the position is 2.
int document_position(const std::string& text, std::size_t pos) {
    std::size_t crlf = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos && at < pos;
         at = text.find("\r\n", at + 2)) {
        ++crlf;
    }
    return static_cast<int>(pos - crlf);
}

}  // namespace

void select_in_edit(QPlainTextEdit* edit, const std::string& text, std::size_t begin,
                    std::size_t end) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(document_position(text, begin));
    cursor.setPosition(document_position(text, end), QTextCursor::KeepAnchor);
    edit->setFocus();
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

}  // namespace korvan::window
