/*
 * Checks the single-byte text search of the files view: case folding, the substring finder, the
 * fixed message texts, the memory of the last search, and the TextSearch steps. TextSearch is
 * driven by press(), which opens the search dialog when no search is under way and otherwise
 * selects the next match. entered() takes the dialog's answer, records it in a SearchMemory and
 * selects the first match. Texts are written here in UTF-8 and converted to the single-byte
 * Cyrillic code page first, so every expected offset counts one byte per letter.
 */
#include "ui/text_search.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace korvan {
namespace {

// Converts a UTF-8 literal to the code page the search works on, where each Cyrillic letter is one
// byte.
std::string w(std::string_view utf8) {
    return platform::utf8_to_cp1251(utf8);
}

// Each row gives a text and its expected folded form; both sides go through w() so the comparison
// is made in code-page bytes.
TEST(CaseFolding, LatinAndCyrillicLettersFoldAlikeOtherBytesStay) {
    struct Case {
        const char* utf8;
        const char* folded;
    };
    for (const Case& c : {
             Case{"abcxyz ABC", "ABCXYZ ABC"},
             Case{"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
             Case{"Ошибка подключения к порту", "ОШИБКА ПОДКЛЮЧЕНИЯ К ПОРТУ"},
             Case{"ґєіїў ђѓјљњѕќћџ", "ҐЄІЇЎ ЂЃЈЉЊЅЌЋЏ"},
             Case{"0-9 <0d><0a> ~!@#{}", "0-9 <0D><0A> ~!@#{}"},
             Case{"µ№«»€", "µ№«»€"},  // no capital in the code page, or no letter
         }) {
        EXPECT_EQ(fold_case(w(c.utf8)), w(c.folded)) << c.utf8;
    }
    // Every byte keeps its place: capitals and non-letters map to themselves.
    for (int b = 0; b < 256; ++b) {
        // All 256 values pass through char, so bytes above 127 reach fold_case as negative values
        // where char is signed.
        const char c = static_cast<char>(b);
        EXPECT_EQ(fold_case(fold_case(c)), fold_case(c)) << b;
    }
}

TEST(FindText, MatchesFromAPositionWithOrWithoutCase) {
    const std::string text = w("Прибор: ЗОНА 5, зона 6");
    const std::string zone = w("зона");
    EXPECT_EQ(find_text(text, zone, 0, false), text.find(zone));
    EXPECT_EQ(find_text(text, zone, 0, true), text.find(w("ЗОНА")));
    // In "Прибор: ЗОНА 5, зона 6" the upper-case word sits at 8 and the lower-case one at 16;
    // starting from 9 skips the first, so the match lands at 16.
    EXPECT_EQ(find_text(text, fold_case(zone), 9, true), text.find(zone));
    // From 9 only the lower-case word remains, and with case kept it does not match the capitals.
    EXPECT_EQ(find_text(text, w("ЗОНА"), 9, false), std::string::npos);
    // Unlike std::string::find, an empty pattern matches nowhere instead of at the start position.
    EXPECT_EQ(find_text(text, "", 0, false), std::string::npos);
    EXPECT_EQ(find_text(text, zone, text.size() + 1, true), std::string::npos);
    EXPECT_EQ(find_text("ab", "abc", 0, true), std::string::npos);
    // The result is an offset into the whole text, not into the part after the start position.
    EXPECT_EQ(find_text("xab", "AB", 1, true), 1u);
}

TEST(SearchMessages, ExactTexts) {
    EXPECT_EQ(search_message_text(SearchMessage::not_found), w("Строка не найдена"));
    EXPECT_EQ(search_message_text(SearchMessage::finished), w("Поиск завершен"));
    EXPECT_EQ(search_message_text(SearchMessage::none), "");
    EXPECT_EQ(search_dialog_caption(), w("Введите строку поиска"));
}

TEST(SearchMemory, AnEmptyTextChangesNothing) {
    SearchMemory memory;
    EXPECT_TRUE(remember_search(memory, w("Зона"), true));
    // The empty text returns false and keeps the text, upper-case copy and case flag stored by the
    // call above.
    EXPECT_FALSE(remember_search(memory, "", false));
    EXPECT_EQ(memory.last_search, w("Зона"));
    EXPECT_EQ(memory.last_search_upper, w("ЗОНА"));
    EXPECT_TRUE(memory.ignore_case);
}

// A step that selects [begin, end) in bytes; a selecting step must neither open the dialog nor
// carry a message.
void expect_selects(const TextStep& step, std::size_t begin, std::size_t end) {
    EXPECT_TRUE(step.select);
    EXPECT_EQ(step.begin, begin);
    EXPECT_EQ(step.end, end);
    EXPECT_FALSE(step.dialog.open);
    EXPECT_EQ(step.message, SearchMessage::none);
}

// A step that opens the dialog with its ignore-case box shown, and selects nothing.
void expect_asks(const TextStep& step) {
    EXPECT_TRUE(step.dialog.open);
    EXPECT_TRUE(step.dialog.case_box);
    EXPECT_FALSE(step.select);
    EXPECT_EQ(step.message, SearchMessage::none);
}

TEST(FilesTextSearch, FirstSecondFinishedThenAsksAgain) {
    SearchMemory memory;
    TextSearch search(TextSearch::FirstMiss::finished);
    // "bc=5\r\n" takes bytes 0 to 5, so the first "ab" is at 6..8 and the second at 12..14.
    const std::string text = "bc=5\r\nab=1\r\nab=2\r\n";

    expect_asks(search.press(text));
    expect_selects(search.entered(memory, "ab", false), 6, 8);
    expect_selects(search.press(text), 12, 14);
    // The third press finds nothing more: it reports finished, puts the position back to 0 and
    // ends the search, so the next press asks again while memory keeps "ab".
    const TextStep done = search.press(text);
    EXPECT_EQ(done.message, SearchMessage::finished);
    EXPECT_FALSE(done.select);
    EXPECT_EQ(search.position(), 0u);
    expect_asks(search.press(text));
    EXPECT_EQ(memory.last_search, "ab");
}

TEST(FilesTextSearch, LowerCaseRussianFindsUpperCaseTextWhenIgnoringCase) {
    SearchMemory memory;
    TextSearch search(TextSearch::FirstMiss::finished);
    const std::string text = w("; ОШИБКА: Ёмкость\r\nошибка");
    expect_asks(search.press(text));
    // With case ignored, the lower-case pattern finds the capitals after "; ", at 2..8.
    expect_selects(search.entered(memory, w("ошибка"), true), 2, 8);
    expect_selects(search.press(text), 19, 25);

    // Drops the search under way, so the next press opens the dialog again.
    search.reset_position();
    expect_asks(search.press(text));
    expect_selects(search.entered(memory, w("ёмкость"), true), 10, 17);

    search.reset_position();
    expect_asks(search.press(text));
    // Case kept: only the lower-case occurrence.
    expect_selects(search.entered(memory, w("ошибка"), false), 19, 25);
}

TEST(FilesTextSearch, NothingFoundByANewSearchEndsItToo) {
    SearchMemory memory;
    TextSearch search(TextSearch::FirstMiss::finished);
    expect_asks(search.press("abc"));
    const TextStep step = search.entered(memory, "zz", false);
    EXPECT_EQ(step.message, SearchMessage::finished);
    EXPECT_FALSE(step.select);
    expect_asks(search.press("abc"));
}

TEST(FilesTextSearch, EmptyTextDoesNothingAndNewTextStartsOver) {
    SearchMemory memory;
    TextSearch search(TextSearch::FirstMiss::finished);
    // An empty text gives a step that does nothing at all.
    const TextStep nothing = search.press("");
    EXPECT_FALSE(nothing.dialog.open);
    EXPECT_FALSE(nothing.select);
    EXPECT_EQ(nothing.message, SearchMessage::none);

    expect_asks(search.press("one two"));
    expect_selects(search.entered(memory, "two", false), 4, 7);
    // The copy is kept while the search goes on, whatever the edit shows.
    EXPECT_EQ(search.press("two two two").message, SearchMessage::finished);

    // Drops the kept copy, so the next press copies the text it is given; after that an empty text
    // still searches the copy, as the press that selects 4..7 shows.
    search.reset_text();
    expect_asks(search.press("two two two"));
    expect_selects(search.entered(memory, "two", false), 0, 3);
    expect_selects(search.press(""), 4, 7);

    // Cancel, or OK with an empty text: nothing starts.
    search.reset_position();
    expect_asks(search.press("x"));
    // An empty answer starts nothing and leaves the remembered "two" as it was.
    const TextStep empty = search.entered(memory, "", true);
    EXPECT_FALSE(empty.select);
    EXPECT_EQ(empty.message, SearchMessage::none);
    EXPECT_EQ(memory.last_search, "two");
}

}  // namespace
}  // namespace korvan
