/*
 * Implements the search helpers declared in the header. A 256-entry fold table, built at compile
 * time, maps each Windows-1251 byte to its upper-case form, and fold_case and find_text compare
 * through it. TextSearch walks one copied text from match to match. press and entered return steps
 * for the window. find_next moves position_ past each match and back to 0 on a miss, and that is
 * how press tells a search under way from a new one.
 */
#include "ui/text_search.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/codepage.h"

namespace korvan {
namespace {

// Windows-1251 lower-case letters and their capitals: а-я are 0xE0-0xFF over
// 0xC0-0xDF; the rest of the Cyrillic letters of the code page are scattered.
constexpr std::array<std::pair<unsigned char, unsigned char>, 15> kScatteredCyrillic{{
    {0xB8, 0xA8},  // ё Ё
    {0x90, 0x80},  // ђ Ђ
    {0x83, 0x81},  // ѓ Ѓ
    {0x9A, 0x8A},  // љ Љ
    {0x9C, 0x8C},  // њ Њ
    {0x9D, 0x8D},  // ќ Ќ
    {0x9E, 0x8E},  // ћ Ћ
    {0x9F, 0x8F},  // џ Џ
    {0xA2, 0xA1},  // ў Ў
    {0xB3, 0xB2},  // і І
    {0xB4, 0xA5},  // ґ Ґ
    {0xBA, 0xAA},  // є Є
    {0xBC, 0xA3},  // ј Ј
    {0xBE, 0xBD},  // ѕ Ѕ
    {0xBF, 0xAF},  // ї Ї
}};

// Starts from the identity, so every byte not listed keeps its value. It then maps a-z down by 32
// and 0xE0-0xFF down by 0x20 (0xE0 becomes 0xC0), then applies the scattered pairs; 'q' (0x71)
// becomes 'Q' (0x51).
constexpr std::array<unsigned char, 256> make_fold_table() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
    }
    for (int b = 'a'; b <= 'z'; ++b) {
        table[b] = static_cast<unsigned char>(b - 'a' + 'A');
    }
    for (int b = 0xE0; b <= 0xFF; ++b) {
        table[b] = static_cast<unsigned char>(b - 0x20);
    }
    for (const auto& [lower, upper] : kScatteredCyrillic) {
        table[lower] = upper;
    }
    return table;
}

constexpr std::array<unsigned char, 256> kFold = make_fold_table();

}  // namespace

char fold_case(char c) {
    return static_cast<char>(kFold[static_cast<unsigned char>(c)]);
}

std::string fold_case(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = fold_case(c);
    }
    return folded;
}

std::size_t find_text(std::string_view haystack, std::string_view needle, std::size_t from,
                      bool ignore_case) {
    // from is compared with the size before the subtraction, so size - from cannot wrap. A 10-byte
    // haystack with from 8 leaves 2, and a 3-byte needle returns npos at once.
    if (needle.empty() || from > haystack.size() || needle.size() > haystack.size() - from) {
        return std::string_view::npos;
    }
    if (!ignore_case) {
        return haystack.find(needle, from);
    }
    const auto start = haystack.begin() + static_cast<std::ptrdiff_t>(from);
    const auto hit = std::search(start, haystack.end(), needle.begin(), needle.end(),
                                 [](char a, char b) { return fold_case(a) == fold_case(b); });
    if (hit == haystack.end()) {
        return std::string_view::npos;
    }
    // The offset counts from the start of haystack, not from `from`, the same as string_view::find
    // returns on the case-sensitive path.
    return static_cast<std::size_t>(hit - haystack.begin());
}

std::string search_message_text(SearchMessage message) {
    switch (message) {
        case SearchMessage::none:
            return {};
        case SearchMessage::not_found:
            return platform::utf8_to_cp1251("Строка не найдена");
        case SearchMessage::finished:
            return platform::utf8_to_cp1251("Поиск завершен");
    }
    return {};
}

std::string search_dialog_caption() {
    return platform::utf8_to_cp1251("Введите строку поиска");
}

bool remember_search(SearchMemory& memory, std::string_view text, bool ignore_case) {
    if (text.empty()) {
        return false;
    }
    memory.last_search = text;
    memory.last_search_upper = fold_case(text);
    memory.ignore_case = ignore_case;
    return true;
}

TextStep TextSearch::press(std::string_view shown) {
    // The copy is taken only once; later presses keep searching it until reset_text drops it,
    // whatever the edit shows by then.
    if (text_.empty()) {
        text_ = shown;
    }
    if (text_.empty()) {
        position_ = 0;
        return {};
    }
    // After a hit position_ is found plus a non-empty needle's size, so it is never 0 while a
    // search is under way; a miss sets it back to 0 and the next press opens the dialog.
    if (position_ != 0 && !needle_.empty()) {
        return find_next(SearchMessage::finished);
    }
    TextStep step;
    step.dialog = {true, true};
    return step;
}

TextStep TextSearch::entered(SearchMemory& memory, std::string_view text, bool ignore_case) {
    if (text_.empty() || !remember_search(memory, text, ignore_case)) {
        return {};
    }
    needle_ = ignore_case ? memory.last_search_upper : memory.last_search;
    ignore_case_ = ignore_case;
    position_ = 0;
    return find_next(first_miss_ == FirstMiss::finished ? SearchMessage::finished
                                                        : SearchMessage::not_found);
}

void TextSearch::reset_text() {
    text_.clear();
    position_ = 0;
}

TextStep TextSearch::find_next(SearchMessage miss) {
    TextStep step;
    const std::size_t found = find_text(text_, needle_, position_, ignore_case_);
    if (found == std::string_view::npos) {
        position_ = 0;
        step.message = miss;
        return step;
    }
    // Matches do not overlap: in "abcabc" the needle "bc" selects [1,3), then [4,6), and the
    // search from 6 misses and resets position_.
    position_ = found + needle_.size();
    step.select = true;
    step.begin = found;
    step.end = position_;
    return step;
}

}  // namespace korvan
