/*
 * Tests for command_frame and password_frame, which write a whole request frame into a caller's
 * Bytes, and for journal_view, which returns the bytes the journal should show for a frame. A
 * table maps each command number and value to its expected frame. The other tests cover refused
 * values leaving the output untouched, escaping of framing bytes inside values, output that
 * depends only on the current request, the password length limits, and masking of the password
 * frame alone.
 */
#include "link/commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "link_fixture.h"

namespace korvan {
namespace {

using test::text_of;

// One table row: the command number, the value put into the frame, and the expected frame text;
// the test appends the 0x7F end byte itself.
struct CommandCase {
    int command;
    std::string value;
    std::string frame;  // without the end byte
    // Prints the command and value so that a failing row can be told apart in the gtest output.
    friend std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
        return out << c.command << " '" << c.value << "'";
    }
};

class CommandFrames : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandFrames, FillsPlacesOnAFreshCopy) {
    const CommandCase& c = GetParam();
    Bytes out;
    ASSERT_TRUE(command_frame(c.command, c.value, out));
    EXPECT_EQ(text_of(out), c.frame + "\x7F");
}

// The four digits after "~" count the frame from those digits to the last byte before 0x7F.
// "~0007FSF" gives 7 for "0007FSF", and "~0010FCF-11" gives 10. Command 41 keeps only the first
// character, so "57" becomes "-5". Commands 43 and 44 with an empty value both give "FER".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandFrames,
    ::testing::Values(CommandCase{11, "", "~0007FSF"}, CommandCase{32, "", "~0010FCF-11"},
                      CommandCase{81, "", "~0007FPL"}, CommandCase{82, "", "~0007FLS"},
                      CommandCase{83, "", "~0007FDL"}, CommandCase{91, "", "~0007FMH"},
                      CommandCase{21, "", "~0007FRE"}, CommandCase{22, "", "~0007FFR"},
                      CommandCase{14, "", "~0009FUL-1"}, CommandCase{13, "", "~0009FUL-2"},
                      CommandCase{41, "5", "~0009FEP-5"}, CommandCase{41, "57", "~0009FEP-5"},
                      CommandCase{42, "", "~0007FAD"}, CommandCase{43, "", "~0007FER"},
                      CommandCase{43, "3", "~0008FEF3"}, CommandCase{43, "12", "~0009FEF12"},
                      CommandCase{44, "", "~0007FER"}, CommandCase{44, "4", "~0008FEA4"},
                      CommandCase{44, "10", "~0009FEA10"}, CommandCase{45, "7", "~0012FXXPG7-1"},
                      CommandCase{45, "12", "~0013FXXPG12-1"}, CommandCase{46, "", "~0012FXXPG1-0"},
                      CommandCase{51, "2", "~0010FKK2-1"}, CommandCase{52, "2", "~0010FKK2-0"},
                      CommandCase{61, "9", "~0010FSS1-9"}, CommandCase{62, "9", "~0010FSS2-9"},
                      CommandCase{63, "4", "~0009FKT-4"}));

// Each call is refused: an empty value where one is required, three digits for 43, two characters
// for 51, and the unknown 99. No refusal may write anything to out.
TEST(CommandFramesRefused, ValuesThatDoNotFitTheirPlaces) {
    Bytes out = test::bytes_of("untouched");
    EXPECT_FALSE(command_frame(41, "", out));
    EXPECT_FALSE(command_frame(43, "123", out));
    EXPECT_FALSE(command_frame(45, "", out));
    EXPECT_FALSE(command_frame(51, "12", out));
    EXPECT_FALSE(command_frame(63, "", out));
    EXPECT_FALSE(command_frame(99, "", out));
    EXPECT_EQ(text_of(out), "untouched");
}

// "~" travels as 0x7D 0x3E, 0x7F as 0x7D 0x3F and "}" as 0x7D 0x3D, while the length still counts
// one byte each. "0010FSS1-~" is 10 bytes before escaping.
TEST(CommandFramesEscaped, FramingBytesOfAValueTravelEscaped) {
    Bytes out;
    ASSERT_TRUE(command_frame(61, "~", out));
    EXPECT_EQ(text_of(out), "~0010FSS1-\x7D\x3E\x7F") << "the length counts the unescaped byte";
    ASSERT_TRUE(command_frame(45, "1\x7F", out));
    EXPECT_EQ(text_of(out), "~0013FXXPG1\x7D\x3F-1\x7F");
    ASSERT_TRUE(password_frame("12}456", out));
    EXPECT_EQ(text_of(out),
              "~0018FPS-12\x7D\x3D"
              "456\r\nec\x7F");
}

// second already holds another frame before the repeat, so equal results show that each call
// replaces the buffer rather than appending to it.
TEST(CommandFramesRepeat, SameRequestGivesSameBytes) {
    Bytes first;
    Bytes second;
    ASSERT_TRUE(command_frame(45, "34", first));
    ASSERT_TRUE(command_frame(45, "7", second));
    ASSERT_TRUE(command_frame(45, "34", second));
    EXPECT_EQ(first, second);
}

// Size 20 is the 18 counted bytes plus "~" and the end byte; 64 'k's give 76 + 2 = 78, and a
// 5-character password is refused.
TEST(PasswordFrame, SixAnd64CharactersWithLineEndAndEc) {
    Bytes out;
    ASSERT_TRUE(password_frame("123456", out));
    EXPECT_EQ(out.size(), 20u);
    EXPECT_EQ(text_of(out), "~0018FPS-123456\r\nec\x7F");
    ASSERT_TRUE(password_frame(std::string(64, 'k'), out));
    EXPECT_EQ(out.size(), 78u);
    EXPECT_EQ(text_of(out), "~0076FPS-" + std::string(64, 'k') + "\r\nec\x7F");
    EXPECT_FALSE(password_frame("12345", out));
}

// For the password frame the view is built in scratch with the password replaced by '*', and the
// frame itself stays unchanged.
TEST(JournalView, NewPasswordIsHiddenOtherFramesShownAsTheyAre) {
    Bytes frame;
    ASSERT_TRUE(password_frame("123456", frame));
    Bytes scratch;
    EXPECT_EQ(
        text_of(Bytes(journal_view(frame, scratch).begin(), journal_view(frame, scratch).end())),
        "~0018FPS-******\r\nec\x7F");
    EXPECT_EQ(text_of(frame), "~0018FPS-123456\r\nec\x7F");

    Bytes other;
    ASSERT_TRUE(command_frame(41, "2", other));
    // For any other frame the view points straight at the frame's own storage, so no copy is made.
    const std::span<const std::uint8_t> shown = journal_view(other, scratch);
    EXPECT_EQ(shown.data(), other.data());
    // A two-byte frame, too short to hold a type, comes back at its full size.
    const Bytes short_frame = {'~', '0'};
    EXPECT_EQ(journal_view(short_frame, scratch).size(), 2u);
}

}  // namespace
}  // namespace korvan
