// Commands typed by hand in the debug window, framed for the device.
#include <gtest/gtest.h>

#include <string>

#include "link/packet_queue.h"
#include "link/serial_link.h"
#include "platform/fake_port.h"
#include "ui/typed_command.h"

namespace korvan {
namespace {

// One framing row: the typed text, the expected outcome, and for a queued outcome the exact frame
// bytes.
struct TypedCase {
    const char* name;
    std::string text;
    TypedCommand result;
    std::string frame;  // expected frame when queued
};

class TypedCommandFraming : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedCommandFraming, FramesOrRefuses) {
    const TypedCase& c = GetParam();
    // The buffer starts non-empty, so a refused command is seen to leave it unchanged, while a
    // queued one must leave exactly the expected frame with no leading 0x01.
    Bytes frame = {0x01};
    EXPECT_EQ(frame_typed_command(c.text, frame), c.result);
    if (c.result == TypedCommand::queued) {
        EXPECT_EQ(std::string(frame.begin(), frame.end()), c.frame);
    } else {
        EXPECT_EQ(frame, Bytes{0x01});
    }
}

// Frames read '~', four decimal digits giving the payload length plus 5, 'F', the payload, then
// 0x7F: "EC" gives 0007 and 507 bytes give 0512. A framing byte in the payload travels as '}'
// followed by that byte XOR 0x40, so '~' becomes "}>".
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedCommandFraming,
    ::testing::Values(TypedCase{"EndCommand", "EC", TypedCommand::queued, "~0007FEC\x7F"},
                      TypedCase{"Cyrillic", "\xC4\xE0", TypedCommand::queued, "~0007F\xC4\xE0\x7F"},
                      TypedCase{"Longest", std::string(507, 'A'), TypedCommand::queued,
                                "~0512F" + std::string(507, 'A') + "\x7F"},
                      TypedCase{"TooLong", std::string(508, 'A'), TypedCommand::too_long, ""},
                      TypedCase{"Empty", "", TypedCommand::empty, ""},
                      // Framing bytes travel escaped; the length counts them once.
                      TypedCase{"StartByte", "E~C", TypedCommand::queued, "~0008FE}>C\x7F"},
                      TypedCase{"EscapeByte", "}", TypedCommand::queued, "~0006F}=\x7F"},
                      TypedCase{"EndByte", "E\x7F", TypedCommand::queued, "~0007FE}?\x7F"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(TypedCommand, OnlyAQueuedCommandReachesTheQueue) {
    auto line = std::make_shared<platform::FakeLine>();
    // The fake opener makes open_port succeed on an in-memory line; the opener is put back to
    // empty at the end.
    platform::use_port_opener(platform::fake_port_opener(line));
    ASSERT_TRUE(open_port("/dev/ttyFAKE0"));
    // command_queue is shared by the whole program, so it is emptied before and after.
    command_queue.clear();
    EXPECT_EQ(send_typed_command(""), TypedCommand::empty);
    EXPECT_EQ(send_typed_command(std::string(508, 'A')), TypedCommand::too_long);
    // The two refused commands left nothing on the queue.
    EXPECT_TRUE(command_queue.empty());
    EXPECT_EQ(send_typed_command("PS-"), TypedCommand::queued);
    Bytes frame;
    ASSERT_TRUE(command_queue.front(frame));
    EXPECT_EQ(std::string(frame.begin(), frame.end()), "~0008FPS-\x7F");
    command_queue.clear();
    close_port();
    platform::use_port_opener({});
}

// With no port, a typed command would wait on the queue for whatever device
// is opened next: it is refused, and the window says why.
TEST(TypedCommand, WithNoPortNothingIsQueuedAndTheUserIsTold) {
    ASSERT_TRUE(port_closed());
    command_queue.clear();
    EXPECT_EQ(send_typed_command("EC"), TypedCommand::no_port);
    EXPECT_TRUE(command_queue.empty());
    EXPECT_EQ(typed_command_message(TypedCommand::no_port),
              "Команда не отправлена: порт прибора не открыт. Выберите порт на странице "
              "конфигуратора и повторите.");
    EXPECT_EQ(typed_command_message(TypedCommand::too_long),
              "Команда не отправлена: она длиннее 507 байт.");
    EXPECT_EQ(typed_command_message(TypedCommand::queued), "");
}

}  // namespace
}  // namespace korvan
