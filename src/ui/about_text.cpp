/*
 * Builds the About dialog's UTF-8 text from a fixed heading with kCoreVersion, then the heading
 * cut from the web application's notes; the help message is a separate fixed text.
 */
#include "ui/about_text.h"

namespace korvan {
namespace {

constexpr int kHeadingLines = 10;

// The heading of the version notes, each line ending in one line break; empty
// when no "Copyright" line is near the top.
std::string notes_heading(std::string_view notes) {
    std::string heading;
    std::size_t from = 0;
    for (int line = 0; line < kHeadingLines && from < notes.size(); ++line) {
        std::size_t end = notes.find('\n', from);
        if (end == std::string_view::npos) {
            end = notes.size();
        }
        std::string_view text = notes.substr(from, end - from);
        // A CRLF line loses its carriage return, so "Notes\r\nCopyright x\r\n" yields
        // "Notes\nCopyright x\n".
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        heading.append(text);
        heading += '\n';
        if (text.find("Copyright") != std::string_view::npos) {
            return heading;
        }
        // After the last line without a break, end equals notes.size(), so from passes the end and
        // the loop stops.
        from = end + 1;
    }
    return {};
}

}  // namespace

std::string about_text(const std::optional<std::string>& whatsnew) {
    std::string text = "Ядро конфигуратора:\nKorvan версия ";
    text += kCoreVersion;
    text += "\n\nWeb-приложение:\n";
    if (whatsnew) {
        std::string_view notes = *whatsnew;
        // On notes shorter than three bytes, substr returns them whole and the comparison just
        // fails.
        if (notes.substr(0, 3) == "\xEF\xBB\xBF") {
            notes.remove_prefix(3);  // a byte-order mark left by an editor
        }
        text += notes_heading(notes);
    }
    return text;
}

std::string_view about_help_text() {
    return " Эта программа предназначена для управления Web-приложением конфигуратора приборов "
           "ООО Марнел, подключенных к компьютеру через интерфейс USB.\n\n"
           " Программа имеет окно отладки, для просмотра переданных и полученных данных прибора, "
           "данных Web-приложения, а также, сообщений об ошибках, полученных в процессе выполнения "
           "программы. Есть возможность просмотра внутренних структур данных программы.\n\n"
           " Записи в окне отладки представлены в виде списков, с возможностью их подробного "
           "просмотра по двойному щелчку мыши.\n\n"
           " Имеется функция поиска в окне отладки, а также в окне подробного просмотра. Она "
           "активируется по нажатию кнопки F3 или F7.\n\n";
}

}  // namespace korvan
