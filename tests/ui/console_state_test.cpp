// The journals and flags as the debug window is created, shown and hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flags.h"
#include "ui/console_state.h"
#include "ui/journal.h"
#include "ui/loaded_files.h"

namespace korvan {
namespace {

// take_all empties the journal, so this both counts and discards; a call made only for its effect
// clears earlier records.
std::size_t records_in(debug_msg& journal) {
    std::vector<DebugRecord> records;
    journal.take_all(records);
    return records.size();
}

TEST(ConsoleState, CreatedKeepsEarlierErrorsAndRecordsNoExchange) {
    pk7_error_journal.set_enabled(true);
    // Called here to empty the error journal, so the count of 1 at the end is this test's error
    // alone.
    records_in(pk7_error_journal);
    pk7_error("server could not start");
    json_error_journal.set_enabled(false);
    file_capture = true;
    // The checks show console_created ends file capture and leaves both exchange journals off, yet
    // keeps the error journal's records and turns the JSON error journal on.
    console_created();
    EXPECT_FALSE(console_shown);
    EXPECT_FALSE(file_capture);
    EXPECT_FALSE(pk7_journal.is_enabled());
    EXPECT_FALSE(json_journal.is_enabled());
    EXPECT_TRUE(json_error_journal.is_enabled());
    EXPECT_EQ(records_in(pk7_error_journal), 1u);
}

// console_shown is already true, and showing still empties pk7_journal and drops the captured
// file; hiding then turns both exchange journals off.
TEST(ConsoleState, ShownEmptiesTheExchangeJournalsAndDropsCapturedFiles) {
    pk7_journal.set_enabled(true);
    pk7_journal.add_text(kind_pk7_out_command, "before", TextEncoding::cp1251);
    console_shown = true;
    file_capture = true;
    capture_loaded_file("[config]");
    console_shown_now();
    EXPECT_TRUE(console_shown);
    EXPECT_TRUE(pk7_journal.is_enabled());
    EXPECT_TRUE(json_journal.is_enabled());
    EXPECT_EQ(records_in(pk7_journal), 0u);
    std::string files;
    EXPECT_FALSE(take_loaded_files(files));

    console_hidden_now();
    EXPECT_FALSE(console_shown);
    EXPECT_FALSE(pk7_journal.is_enabled());
    EXPECT_FALSE(json_journal.is_enabled());
    // The flag is a process-wide global, so it is put back for the tests that follow.
    file_capture = false;
}

}  // namespace
}  // namespace korvan
