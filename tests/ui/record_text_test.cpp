// How a record reads outside the journal: decoded by its own encoding, on one
// line in the list, as a saved line, as a tooltip, under a filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/record_text.h"

namespace korvan {
namespace {

// "Сеть" in Windows-1251 and in UTF-8.
const std::string kNetCp1251 = "\xD1\xE5\xF2\xFC";
const std::string kNetUtf8 = "Сеть";

// Builds a record with an empty bytes field, so record_bytes falls back to the text after the
// stamp.
DebugRecord text_record(std::int32_t kind, std::string text, TextEncoding encoding) {
    return {kind, std::move(text), encoding, {}};
}

TEST(RecordText, DecodesEachRecordByItsOwnEncoding) {
    const DebugRecord device = text_record(
        kind_pk7_in_telemetry, "10:00:00.000  power=" + kNetCp1251, TextEncoding::cp1251);
    const DebugRecord web = text_record(
        kind_json_out, "10:00:00.000  {\"power_ext\":\"" + kNetUtf8 + "\"}", TextEncoding::utf8);
    // record_utf8 decodes the Windows-1251 record and passes the UTF-8 one through, so both give
    // the same UTF-8 word.
    EXPECT_EQ(record_utf8(device), "10:00:00.000  power=Сеть");
    EXPECT_EQ(record_utf8(web), "10:00:00.000  {\"power_ext\":\"Сеть\"}");
    // A UTF-8 record is never read as Windows-1251, and the other way round.
    EXPECT_EQ(record_cp1251(web).text, "10:00:00.000  {\"power_ext\":\"" + kNetCp1251 + "\"}");
    EXPECT_EQ(record_cp1251(web).encoding, TextEncoding::cp1251);
    // A Windows-1251 record comes back from record_cp1251 unchanged. A converted UTF-8 record has
    // both its text and its encoding field changed.
    EXPECT_EQ(record_cp1251(device).text, device.text);
}

TEST(RecordText, InvalidUtf8BytesShowAsHexEscapes) {
    const DebugRecord binary =
        text_record(kind_json_out, "PNG\x89\xFF\xD0 ok \xE2\x82", TextEncoding::utf8);
    // Each byte that is not valid UTF-8, including the cut two-byte tail, becomes a lowercase <xx>
    // escape. ASCII is kept, in both conversions.
    EXPECT_EQ(record_utf8(binary), "PNG<89><ff><d0> ok <e2><82>");
    EXPECT_EQ(record_cp1251(binary).text, "PNG<89><ff><d0> ok <e2><82>");
}

struct SavedCase {
    const char* name;
    DebugRecord record;
    std::string line;
};

class SavedLine : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedLine, TimeDirectionKindAndTextOnOneLine) {
    EXPECT_EQ(saved_line(GetParam().record), GetParam().line);
}

// A saved line is the stamp, two spaces, the direction mark and two spaces. "-->" marks outgoing,
// "<--" incoming, and "!!!" errors and unknown kinds. Then come the kind name padded to 16
// characters and the UTF-8 content with CR and LF escaped. "Команда" is 7 letters plus 9 spaces. A
// record with no stamp gets 14 spaces in its place. The command line uses its rendered text, not
// its stored bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedLine,
    ::testing::Values(
        SavedCase{"Command",
                  {kind_pk7_out_command, "10:00:00.000  <START>0007FEC<END>", TextEncoding::cp1251,
                   "\x7E"
                   "0007FEC\x7F"},
                  "10:00:00.000  -->  Команда         <START>0007FEC<END>"},
        SavedCase{"Telemetry",
                  text_record(kind_pk7_in_telemetry, "09:05:03.007  t01=" + kNetCp1251 + "<0d><0a>",
                              TextEncoding::cp1251),
                  "09:05:03.007  <--  Телеметрия      t01=Сеть<0d><0a>"},
        SavedCase{"ReceivedReceipt",
                  text_record(kind_pk7_in_receipt, "09:05:03.007  <START>0005OK<END>",
                              TextEncoding::cp1251),
                  "09:05:03.007  <--  Квитанция       <START>0005OK<END>"},
        SavedCase{
            "WebAnswerLineBreaks",
            text_record(kind_json_out, "23:59:59.999  HTTP/1.1 200 OK\r\n\r\n{\"t\":\"Сеть\"}",
                        TextEncoding::utf8),
            "23:59:59.999  -->  Ответ           HTTP/1.1 200 OK<0d><0a><0d><0a>{\"t\":\"Сеть\"}"},
        SavedCase{"WebRequest",
                  text_record(kind_json_in, "23:59:59.999  GET / HTTP/1.1\n", TextEncoding::utf8),
                  "23:59:59.999  <--  Запрос          GET / HTTP/1.1<0a>"},
        SavedCase{"DeviceError",
                  text_record(kind_pk7_error,
                              "00:00:00.000  \xCE\xF8\xE8\xE1\xEA\xE0",  // "Ошибка"
                              TextEncoding::cp1251),
                  "00:00:00.000  !!!  Ошибка ПК7      Ошибка"},
        SavedCase{"WebError",
                  text_record(kind_json_error, "00:00:00.000  bind failed", TextEncoding::utf8),
                  "00:00:00.000  !!!  Ошибка JSON     bind failed"},
        SavedCase{"UnknownKindNoStamp", text_record(99, "no stamp", TextEncoding::cp1251),
                  "              !!!  Вид 99          no stamp"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(RecordText, SavedTextIsOneLinePerRecordInTheOrderGiven) {
    const DebugRecord first = text_record(kind_json_in, "10:00:00.000  GET /a", TextEncoding::utf8);
    const DebugRecord second =
        text_record(kind_json_out, "10:00:00.001  ok\r\n", TextEncoding::utf8);
    // Each saved line gets the terminator after it, the last one included. The default is "\n",
    // and an empty list gives an empty string.
    EXPECT_EQ(saved_text({&first, &second}),
              "10:00:00.000  <--  Запрос          GET /a\n"
              "10:00:00.001  -->  Ответ           ok<0d><0a>\n");
    EXPECT_EQ(saved_text({&second}, "\r\n"), "10:00:00.001  -->  Ответ           ok<0d><0a>\r\n");
    EXPECT_EQ(saved_text({}), "");
}

TEST(RecordText, StampIsSplitOnlyWhenItHasTheStampShape) {
    // The stamp is split off only for digits in HH:MM:SS.mmm form followed by two spaces. A single
    // space, a non-digit or short text leaves the stamp empty and the whole text as content.
    EXPECT_EQ(split_stamp("12:34:56.789  text").stamp, "12:34:56.789");
    EXPECT_EQ(split_stamp("12:34:56.789  text").content, "text");
    EXPECT_EQ(split_stamp("12:34:56.789 text").stamp, "");
    EXPECT_EQ(split_stamp("12:34:5x.789  text").content, "12:34:5x.789  text");
    EXPECT_EQ(split_stamp("short").content, "short");
}

TEST(RecordText, BytesAreThePortBytesOrTheTextAfterTheStamp) {
    const DebugRecord bytes = {kind_pk7_in_raw, "10:00:00.000  <0d>", TextEncoding::cp1251, "\r"};
    const DebugRecord text = text_record(kind_json_in, "10:00:00.000  <0d>", TextEncoding::utf8);
    // Stored port bytes win when present. Otherwise the text after the stamp is returned as
    // written, so "<0d>" stays four characters.
    EXPECT_EQ(record_bytes(bytes), "\r");
    EXPECT_EQ(record_bytes(text), "<0d>");
}

TEST(RecordText, ListLineAndTooltipReachTheWholeRecord) {
    const DebugRecord crlf = text_record(kind_json_in, "a\r\nb", TextEncoding::utf8);
    // Both the list line and the tooltip escape CR and LF.
    EXPECT_EQ(list_line(crlf), "a<0d><0a>b");
    EXPECT_EQ(record_tooltip(crlf), "a<0d><0a>b");

    // 130 Cyrillic letters: wrapped by characters, not bytes.
    std::string letters;
    // 130 two-byte letters make 260 bytes. Wrapping at 120 characters puts the first 240 bytes on
    // line one and the last 10 letters on line two.
    for (int i = 0; i < 130; ++i) {
        letters += "ж";
    }
    const DebugRecord two_lines = text_record(kind_json_in, letters, TextEncoding::utf8);
    EXPECT_EQ(record_tooltip(two_lines), letters.substr(0, 240) + "\n" + letters.substr(240));

    // 3700 characters fill 30 lines of 120, which is 3600. The remaining 100 are not shown and are
    // counted in the closing note.
    const DebugRecord huge = text_record(kind_json_in, std::string(3700, 'x'), TextEncoding::utf8);
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        expected += std::string(120, 'x') + (i < 29 ? "\n" : "");
    }
    expected +=
        "\n… ещё 100 символов: запись целиком открывается двойным щелчком или клавишей Enter";
    EXPECT_EQ(record_tooltip(huge), expected);
}

// fold_utf8 uppercases Latin and Cyrillic letters, including ё, ґ, ї and і, and leaves digits and
// spaces. A lone lead byte is copied unchanged rather than dropped.
TEST(RecordText, FoldingCoversLatinAndCyrillicAndKeepsLengths) {
    EXPECT_EQ(fold_utf8("abz ABZ 09"), "ABZ ABZ 09");
    EXPECT_EQ(fold_utf8("сеть ёжик ґ їі"), "СЕТЬ ЁЖИК Ґ ЇІ");
    EXPECT_EQ(fold_utf8("Сеть"), fold_utf8("СЕТЬ"));
    EXPECT_EQ(fold_utf8("\xD0"), "\xD0");  // a cut sequence stays as it is
}

TEST(RecordText, FilterMatchesTextKindNameAndDirectionInAnyCase) {
    const DebugRecord web = text_record(
        kind_json_out, "10:00:00.000  {\"power_ext\":\"" + kNetUtf8 + "\"}", TextEncoding::utf8);
    const DebugRecord device =
        text_record(kind_pk7_in_telemetry, "10:00:01.000  " + kNetCp1251, TextEncoding::cp1251);
    for (const DebugRecord* record : {&web, &device}) {
        // The needle passed to record_matches is already folded. Both records match after decoding
        // by their own encoding, and an empty needle matches any record.
        EXPECT_TRUE(record_matches(*record, fold_utf8("сеть")));
        EXPECT_TRUE(record_matches(*record, ""));
        EXPECT_FALSE(record_matches(*record, fold_utf8("батарея")));
    }
    // The direction mark, kind name and stamp are searched too. Only the outgoing answer matches
    // "-->", while telemetry matches its kind name and its stamp.
    EXPECT_TRUE(record_matches(web, fold_utf8("-->")));
    EXPECT_FALSE(record_matches(device, fold_utf8("-->")));
    EXPECT_TRUE(record_matches(device, fold_utf8("телеметрия")));
    EXPECT_TRUE(record_matches(device, fold_utf8("10:00:01")));
}

TEST(RecordText, DefaultSaveNameNamesTheListAndTheMoment) {
    const LocalDateTime now{2026, 12, 3, 9, 5, 7};
    // The pattern is korvan-<list>-YYYYMMDD-HHMMSS.txt with zero padding: 9:05:07 becomes 090507.
    EXPECT_EQ(default_save_name(RecordList::pk7, now), "korvan-pk7-20261203-090507.txt");
    EXPECT_EQ(default_save_name(RecordList::json, now), "korvan-json-20261203-090507.txt");
    EXPECT_EQ(default_save_name(RecordList::pk7_errors, now),
              "korvan-pk7-errors-20261203-090507.txt");
    EXPECT_EQ(default_save_name(RecordList::json_errors, now),
              "korvan-json-errors-20261203-090507.txt");
}

}  // namespace
}  // namespace korvan
