/*
 * Checks RecordViewer, which models viewing one record or a list of search results, and its helper
 * functions. Each action (open, press, entered, set_line_breaks) returns a ViewerStep. The step
 * tells the window whether to show the record again, open the search dialog, clear or select a
 * range, or show a message. Search offsets are positions in the text as currently shown, so
 * toggling line breaks changes them and restarts the search. Search text and the case flag persist
 * in SearchMemory between viewers.
 */
#include "ui/record_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace korvan {
namespace {

// Converts expected captions to Windows-1251 so they compare byte for byte with what
// viewer_caption returns.
std::string w(std::string_view utf8) {
    return platform::utf8_to_cp1251(utf8);
}

// The caption is the stamp, one space and the kind's text. Kinds 0 and 15 fall outside 1 to 14 and
// get an empty text and image 11. Both error kinds share image 10.
TEST(RecordViewer, CaptionIsTheStampThenTheKindsText) {
    struct Case {
        std::int32_t kind;
        const char* caption;
        int image;
    };
    const Case cases[] = {
        {1, "Передано из ядра в прибор: Исходные байты", 0},
        {2, "Передано из ядра в прибор: Команды", 7},
        {3, "Передано из ядра в прибор: Квитанции", 8},
        {4, "Передано из ядра в прибор: Прошивка", 9},
        {5, "Получено ядром из прибора: Исходные байты", 1},
        {6, "Получено ядром из прибора: Телеметрия", 2},
        {7, "Получено ядром из прибора: Конфигурация", 3},
        {8, "Получено ядром из прибора: Квитанции", 4},
        {9, "Получено ядром из прибора: Логи", 5},
        {10, "Получено ядром из прибора: События", 6},
        {11, "Передано из ядра в Web-приложение: Исходные байты", 0},
        {12, "Получено ядром из Web-приложения: Исходные байты", 1},
        {13, "Ошибки обмена между ядром и прибором по протоколу ПК7", 10},
        {14, "Ошибки обмена между ядром и Web-приложением", 10},
        {0, "", 11},
        {15, "", 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewer_caption(c.kind, "10:00:00.000  text"), "10:00:00.000 " + w(c.caption))
            << c.kind;
        EXPECT_EQ(viewer_icon_image(c.kind), c.image) << c.kind;
    }
    // Text with no space has no stamp to take, so the caption is the kind's text alone.
    EXPECT_EQ(viewer_caption(kind_pk7_out_command, "nospace"),
              w("Передано из ядра в прибор: Команды"));

    const RecordViewer viewer =
        RecordViewer::single({kind_pk7_out_command, "10:00:00.000  <START>0007FEC<END>"});
    EXPECT_EQ(viewer.caption(), "10:00:00.000 " + w("Передано из ядра в прибор: Команды"));
    EXPECT_EQ(viewer.icon_image(), 7);
}

TEST(RecordViewer, TelemetryShowsLineBreaksUntilUnticked) {
    const std::string text = "10:00:00.000  <START>+tmt12-25<0d><0a>+tmt13-1<0d><0a><END>";
    RecordViewer viewer = RecordViewer::single({kind_pk7_in_telemetry, text});
    EXPECT_TRUE(viewer.line_breaks());
    // Ticked, each <0d><0a> escape is shown as a real CR LF pair.
    EXPECT_EQ(viewer.shown_text(), "10:00:00.000  <START>+tmt12-25\r\n+tmt13-1\r\n<END>");

    // Toggling asks for the record to be shown again and selects nothing.
    const ViewerStep unticked = viewer.set_line_breaks(false);
    EXPECT_TRUE(unticked.show_record);
    EXPECT_FALSE(unticked.select);
    EXPECT_EQ(viewer.shown_text(), text);

    EXPECT_TRUE(viewer.set_line_breaks(true).show_record);
    EXPECT_EQ(viewer.shown_text(), "10:00:00.000  <START>+tmt12-25\r\n+tmt13-1\r\n<END>");
}

// Kinds 6, 7, 11 and 12 start ticked, and every other kind from 0 to 15 starts unticked.
TEST(RecordViewer, OnlyTelemetryConfigurationAndWebRecordsStartTicked) {
    for (std::int32_t kind = 0; kind <= 15; ++kind) {
        const bool ticked = kind == 6 || kind == 7 || kind == 11 || kind == 12;
        EXPECT_EQ(breaks_lines_at_first(kind), ticked) << kind;
        const RecordViewer viewer = RecordViewer::single({kind, "a<0d><0a>b"});
        EXPECT_EQ(viewer.line_breaks(), ticked) << kind;
        EXPECT_EQ(viewer.shown_text(), ticked ? "a\r\nb" : "a<0d><0a>b") << kind;
    }
    // Only a complete <0d><0a> pair becomes the given break. A trailing lone <0d> stays as text.
    EXPECT_EQ(with_line_breaks("<0d><0a><0d><0a>x<0d>", "\n"), "\n\nx<0d>");
}

TEST(RecordViewer, SingleModeAsksThenFindsNextThenFinishes) {
    SearchMemory memory;
    RecordViewer viewer = RecordViewer::single({kind_json_in, "12:00:00.000  GET /a?b=1&b=2"});
    // With no search entered yet, the first press in single mode opens the dialog.
    const ViewerStep ask = viewer.press();
    EXPECT_TRUE(ask.dialog.open);
    EXPECT_TRUE(ask.dialog.case_box);

    const ViewerStep first = viewer.entered(memory, "B=", true);
    EXPECT_TRUE(first.clear_selection);
    EXPECT_TRUE(first.select);
    // The stamp (14) plus "GET /a?" (7) puts "b=" at 21 to 23. The next one is 4 characters on, at
    // 25.
    EXPECT_EQ(first.begin, 21u);
    EXPECT_EQ(first.end, 23u);
    const ViewerStep second = viewer.press();
    EXPECT_EQ(second.begin, 25u);
    // After one finished message, the next press starts over by opening the dialog.
    EXPECT_EQ(viewer.press().message, SearchMessage::finished);
    EXPECT_TRUE(viewer.press().dialog.open);

    // A case-sensitive "B=" finds nothing, so it selects nothing, reports not_found and sends the
    // next press back to the dialog.
    const ViewerStep missing = viewer.entered(memory, "B=", false);
    EXPECT_EQ(missing.message, SearchMessage::not_found);
    EXPECT_FALSE(missing.select);
    EXPECT_TRUE(viewer.press().dialog.open);
}

TEST(RecordViewer, TogglingTheBoxStartsTheSearchOverInTheRecord) {
    SearchMemory memory;
    RecordViewer viewer = RecordViewer::single({kind_pk7_in_config, "t  a<0d><0a>a"});
    ASSERT_TRUE(viewer.press().dialog.open);
    // Configuration starts ticked, so "t  a\r\na" finds "a" at 3. Unticking resets the search, and
    // the next press asks again.
    EXPECT_EQ(viewer.entered(memory, "a", false).begin, 3u);
    viewer.set_line_breaks(false);
    EXPECT_TRUE(viewer.press().dialog.open);

    // In search-results mode the first match of the current record is selected
    // again, in the text as now shown.
    remember_search(memory, "<0a>", false);
    RecordViewer results = RecordViewer::results(
        {{kind_pk7_in_raw, "t  x<0d><0a>"}, {kind_pk7_in_config, "t  <0d><0a><0d><0a>"}}, memory);
    // The raw record is unticked, so "<0a>" starts at 8, after "t  x<0d>".
    EXPECT_EQ(results.open().begin, 8u);
    // The configuration record starts ticked only when shown first; moved to, it
    // keeps the box as it is (unticked) and so still holds the text.
    const ViewerStep moved = results.press();
    EXPECT_TRUE(moved.show_record);
    EXPECT_EQ(results.record_index(), 1u);
    EXPECT_FALSE(results.line_breaks());
    // In the unticked text "t  <0d><0a><0d><0a>", the two "<0a>" escapes start at 7 and 15.
    EXPECT_EQ(moved.begin, 7u);
    EXPECT_EQ(results.press().begin, 15u);
    // Ticked, the escapes are line breaks: nothing left to find in it.
    const ViewerStep ticked = results.set_line_breaks(true);
    EXPECT_TRUE(ticked.show_record);
    EXPECT_FALSE(ticked.select);
    EXPECT_EQ(ticked.message, SearchMessage::finished);
    // Unticking again restores the escapes, and the first occurrence at 7 is selected anew.
    const ViewerStep back = results.set_line_breaks(false);
    EXPECT_TRUE(back.select);
    EXPECT_EQ(back.begin, 7u);
}

TEST(RecordViewer, OneCharacterLineBreaksKeepWidgetOffsets) {
    SearchMemory memory;
    remember_search(memory, "b", false);
    RecordViewer viewer =
        RecordViewer::results({{kind_json_out, "t  a<0d><0a>b"}}, memory, std::string("\n"));
    EXPECT_EQ(viewer.shown_text(), "t  a\nb");
    const ViewerStep step = viewer.open();
    // A one-character break keeps "b" at 5 in "t  a\nb", the same offset the widget uses.
    EXPECT_EQ(step.begin, 5u);
    EXPECT_EQ(step.end, 6u);
}

// With no results there is no selection, no message and an empty caption.
TEST(RecordViewer, EmptyResultsShowNothing) {
    SearchMemory memory;
    remember_search(memory, "x", false);
    RecordViewer viewer = RecordViewer::results({}, memory);
    EXPECT_TRUE(viewer.empty());
    EXPECT_FALSE(viewer.open().select);
    EXPECT_EQ(viewer.press().message, SearchMessage::none);
    EXPECT_EQ(viewer.caption(), "");
}

}  // namespace
}  // namespace korvan
