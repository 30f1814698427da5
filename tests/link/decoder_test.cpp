/*
 * Tests for decode_packet and decode_packets, which take a received packet (given here without its
 * "~" and end byte) and act on the fixture's device state. The packets cover header checks that
 * set pending negative-receipt flags, device receipts, log counts, firmware upload verdicts,
 * binary event blocks, configuration reads and unknown types. The Decoder fixture opens the port
 * first, and each test reads the outcome from errors(), wire() and device fields. Every packet
 * starts with four length digits followed by a type letter.
 */
#include "link/decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "device/transfer_outcomes.h"
#include "link/firmware_upload.h"
#include "link/receipt_ledger.h"
#include "link_fixture.h"

namespace korvan {
namespace {

using test::bytes_of;
using test::LinkTest;

// The receipt text the decoder writes back for each packet it accepts; wire() entries are compared
// against it.
const std::string kOk(receipt_ok);

class Decoder : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        open();
    }
    void decode(const std::string& packet) { decode_packet(device, bytes_of(packet)); }
    void decode(const Bytes& packet) { decode_packet(device, packet); }
    // An upload whose end marker was written and acknowledged: its verdict is due.
    static void upload_awaits_verdict() {
        start_transfer(Transfer::upload);
        note_block_written(as_bytes(std::string_view("~0007B\x04\x01\x7F", 9)), true);
        note_end_marker_acknowledged(device);
    }

    // Records of the exchange journal, shown window, every packet kind switched on.
    static void show_all_kinds() {
        // Records are only collected while the console is shown and the journal is on.
        console_shown = true;
        pk7_journal.set_enabled(true);
        // set_kind_enabled takes kind - 1 as its index, so each kind in the range maps one step
        // down.
        for (int kind = kind_pk7_out_raw; kind <= kind_pk7_in_event; ++kind) {
            // The raw copies of every read and write are left out.
            pk7_journal.set_kind_enabled(kind != kind_pk7_out_raw && kind != kind_pk7_in_raw,
                                         kind - 1);
        }
    }
    // take_all drains the journal, so each call sees only the records made since the previous
    // drain.
    static std::vector<std::int32_t> record_kinds() {
        std::vector<DebugRecord> records;
        pk7_journal.take_all(records);
        std::vector<std::int32_t> kinds;
        for (const DebugRecord& record : records) {
            kinds.push_back(record.kind);
        }
        return kinds;
    }
};

// "Несоответствие длины пакета: заявлено %d байт, получено %d байт"
std::string length_message(int declared, int received) {
    // Joins the fixed byte runs with the declared and received counts written as decimal.
    return "\xCD\xE5\xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xE8\xE5 \xE4\xEB\xE8\xED\xFB "
           "\xEF\xE0\xEA\xE5\xF2\xE0: \xE7\xE0\xFF\xE2\xEB\xE5\xED\xEE " +
           std::to_string(declared) + " \xE1\xE0\xE9\xF2, \xEF\xEE\xEB\xF3\xF7\xE5\xED\xEE " +
           std::to_string(received) + " \xE1\xE0\xE9\xF2";
}
// Expected error lines, compared byte for byte: kNoHeader for a packet with nothing after its
// digits, and kEncrypted for the table's packets that start with '1'.
const std::string kNoHeader =
    "\xCE\xF2\xF1\xF3\xF2\xF1\xE2\xF3\xE5\xF2 \xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA "
    "\xEF\xE0\xEA\xE5\xF2\xE0";
const std::string kEncrypted =
    "\xD8\xE8\xF4\xF0\xEE\xE2\xE0\xED\xE8\xE5 \xED\xE5 "
    "\xEF\xEE\xE4\xE4\xE5\xF0\xE6\xE8\xE2\xE0\xE5\xF2\xF1\xFF";

// The packet, the single error line it must produce, and the expected values of the pending_n1,
// pending_n2 and pending_n5 flags.
struct HeaderCase {
    const char* packet;
    std::string message;
    bool n1, n2, n5;
    friend std::ostream& operator<<(std::ostream& out, const HeaderCase& c) {
        return out << c.packet;
    }
};

class DecoderHeader : public Decoder, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(DecoderHeader, DropsBadHeaderAndQueuesNegativeReceipt) {
    const HeaderCase& c = GetParam();
    decode(std::string(c.packet));
    EXPECT_EQ(errors(), std::vector<std::string>{c.message});
    EXPECT_EQ(device.pending_n1, c.n1);
    EXPECT_EQ(device.pending_n2, c.n2);
    EXPECT_EQ(device.pending_n5, c.n5);
    EXPECT_TRUE(wire().empty());  // no OK for a dropped packet
}

// "0008FEC" declares 8 but holds 7 bytes and sets n2, while "0005FEC" declares fewer than it holds
// and sets n1. "00x7FEC" reads its declared length as 0 and also sets n1. The receipts "1007AN"
// and "0009AN3" set no flag, whereas "1007FEC" sets n5.
INSTANTIATE_TEST_SUITE_P(
    Table, DecoderHeader,
    ::testing::Values(HeaderCase{"0005", kNoHeader, false, false, false},
                      HeaderCase{"1007FEC", kEncrypted, false, false, true},
                      HeaderCase{"1007AN", kEncrypted, false, false, false},
                      HeaderCase{"0008FEC", length_message(8, 7), false, true, false},
                      HeaderCase{"0005FEC", length_message(5, 7), true, false, false},
                      HeaderCase{"0009AN3", length_message(9, 7), false, false, false},
                      HeaderCase{"00x7FEC", length_message(0, 7), true, false, false}));

// note_frame_written makes a receipt owed; a plain OK then clears both waits and gets no reply of
// its own.
TEST_F(Decoder, DeviceOkClearsTheWaitsAndIsNotAnswered) {
    note_frame_written();
    busy = true;
    awaiting_block_ack = true;
    decode("0005A");
    EXPECT_FALSE(busy);
    EXPECT_FALSE(awaiting_block_ack);
    EXPECT_TRUE(wire().empty());
}

// "AN3" is a refused password: the login ends, login_refused is set and the poll count goes back
// to 0.
TEST_F(Decoder, RefusedPasswordEndsTheLogin) {
    note_frame_written();
    busy = true;
    awaiting_block_ack = true;
    command_queue.login_sent = true;
    command_queue.login_polls = 4;
    decode("0007AN3");
    EXPECT_FALSE(busy);
    EXPECT_TRUE(awaiting_block_ack);  // only a plain OK acknowledges a block
    EXPECT_FALSE(command_queue.login_sent);
    EXPECT_TRUE(command_queue.login_refused);
    EXPECT_EQ(command_queue.login_polls, 0);
}

// "AN1" ends only the busy wait; the login stays pending.
TEST_F(Decoder, OtherNegativeReceiptsOnlyEndTheWait) {
    note_frame_written();
    busy = true;
    command_queue.login_sent = true;
    decode("0007AN1");
    EXPECT_FALSE(busy);
    EXPECT_TRUE(command_queue.login_sent);
}

// A receipt nobody is owed (a duplicate, or one written off) acknowledges
// nothing: not a block, not a configuration entry, not the closing command.
TEST_F(Decoder, ReceiptWhileNothingIsOwedIsJournaledAndIgnored) {
    // No frame was noted as written, so no receipt is owed and every flag survives the OK.
    busy = true;
    awaiting_block_ack = true;
    close_after_ack = true;
    decode("0005A");
    EXPECT_TRUE(busy);
    EXPECT_TRUE(awaiting_block_ack);
    EXPECT_FALSE(port_closed());
    EXPECT_EQ(errors(), std::vector<std::string>{"device receipt while none is owed, ignored"});
}

// A count of 0 turns rlog from "1" into "0" and status from 6 into 3. The packet is still
// answered, and the journal gets only the outgoing receipt.
TEST_F(Decoder, EmptyLogCountEndsTheLogRead) {
    show_all_kinds();
    device.sd.status = 6;
    device.sd.rlog = "1";
    decode("0009FTL-0");
    EXPECT_EQ(device.sd.rlog, "0");
    EXPECT_EQ(device.sd.status, 3);
    EXPECT_EQ(wire(), std::vector<std::string>{kOk});
    EXPECT_EQ(record_kinds(), std::vector<std::int32_t>{kind_pk7_out_receipt});
}

// "FTL-25" sets log_total to 25 and keeps "25" as text in logmax.
TEST_F(Decoder, LogCountKeepsTheAnnouncedText) {
    decode("0010FTL-25");
    EXPECT_EQ(device.log_total, 25);
    EXPECT_EQ(device.sd.logmax, "25");
}

struct UploadResultCase {
    const char* packet;
    const char* line;
    const char* rupd;
    bool closes;
    friend std::ostream& operator<<(std::ostream& out, const UploadResultCase& c) {
        return out << c.packet;
    }
};

class DecoderUploadResult : public Decoder,
                            public ::testing::WithParamInterface<UploadResultCase> {};

TEST_P(DecoderUploadResult, SetsOutcomeAndWritesTheLoadLine) {
    const UploadResultCase& c = GetParam();
    upload_awaits_verdict();
    decode(std::string(c.packet));
    EXPECT_EQ(errors(), std::vector<std::string>{c.line});
    EXPECT_EQ(device.sd.rupd, c.rupd);
    EXPECT_EQ(port_closed(), c.closes);
}

// In "FUR<a>-<b>", a 1 picks "coproc" and a 0 "main proc". The second digit gives success with
// rupd "2" for 1, error with "4" for 0, and success plus a closed port for 2. Any other or missing
// digit gives "?" with rupd "1".
INSTANTIATE_TEST_SUITE_P(
    Table, DecoderUploadResult,
    ::testing::Values(UploadResultCase{"0010FUR1-1", "Load coproc firmware success.", "2", false},
                      UploadResultCase{"0010FUR0-0", "Load main proc firmware error.", "4", false},
                      UploadResultCase{"0010FUR1-2",
                                       "Load coproc firmware success. Close connect device.", "2",
                                       true},
                      UploadResultCase{"0010FUR0-7", "Load main proc firmware ?", "1", false},
                      UploadResultCase{"0009FUR1-", "Load coproc firmware ?", "1", false}));

// "FUR0-2" closes the port, and with it status falls back to 1 and the login is dropped.
TEST_F(Decoder, RestartingDeviceResetsTheState) {
    upload_awaits_verdict();
    device.sd.status = 8;
    device.logged_in = true;
    decode("0010FUR0-2");
    EXPECT_TRUE(port_closed());
    EXPECT_EQ(device.sd.status, 1);
    EXPECT_FALSE(device.logged_in);
}

// The length is 7 + data size, covering the four digits, "B", the header and the number. 32 data
// bytes give "0039B", followed by the header byte, the block number and the data.
Bytes event_block(std::uint8_t header, std::uint8_t number, const Bytes& data) {
    const std::string length = std::to_string(7 + data.size());
    Bytes packet = bytes_of(std::string(4 - length.size(), '0') + length + "B");
    packet.push_back(header);
    packet.push_back(number);
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

// The leading {2, 0} announces two records, so block_total is 2 × 15 = 30. block_received counts
// the two count bytes too, giving 32, and msg is 32 × 100 / 30 = 106. The empty block numbered 1
// then ends the read: two events are stored, block_data is cleared, and each block gets an OK.
TEST_F(Decoder, EventTransferCountsTheCountBytesToo) {
    start_transfer(Transfer::events);
    device.sd.status = 7;
    Bytes first{2, 0};
    for (int i = 0; i < 30; ++i) {
        first.push_back(static_cast<std::uint8_t>(i));
    }
    decode(event_block(0x81, 0, first));
    EXPECT_EQ(device.block_total, 30);
    EXPECT_EQ(device.block_received, 32);
    EXPECT_EQ(device.sd.msg, "106");
    decode(event_block(0x01, 1, {}));
    EXPECT_EQ(device.events.size(), 2u);
    EXPECT_EQ(device.sd.rmsg, "2");
    EXPECT_EQ(device.sd.status, 3);
    EXPECT_TRUE(device.block_data.empty());
    EXPECT_EQ(device.block_next, 1);
    EXPECT_EQ(wire(), (std::vector<std::string>{kOk, kOk}));
}

// Uses each case's name field as the gtest parameter name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// Two records announced; the blocks of an events read, each a wire packet.
std::vector<Bytes> two_record_transfer() {
    Bytes first{2, 0};
    first.insert(first.end(), 15, 0x11);
    return {event_block(0x81, 0, first), event_block(0x01, 1, Bytes(15, 0x22)),
            event_block(0x01, 2, {})};
}

struct EventReadCase {
    const char* name;
    std::vector<int> blocks;  // indexes into two_record_transfer(), in arrival order
    const char* rmsg;
    std::size_t stored;
    std::vector<std::string> lines;
};

class DecoderEventRead : public Decoder, public ::testing::WithParamInterface<EventReadCase> {};

TEST_P(DecoderEventRead, EndsCompleteOrFailed) {
    const EventReadCase& c = GetParam();
    start_transfer(Transfer::events);
    device.sd.status = status_reading_events;
    // Cleared so that events.size() counts only what this read stored.
    device.events.clear();
    const std::vector<Bytes> blocks = two_record_transfer();
    for (const int at : c.blocks) {
        decode(blocks[static_cast<std::size_t>(at)]);
    }
    EXPECT_EQ(device.sd.rmsg, c.rmsg);
    EXPECT_EQ(device.events.size(), c.stored);
    EXPECT_EQ(errors(), c.lines);
    EXPECT_FALSE(transfer_running(Transfer::events));
}

// A repeated block is taken once. A skipped block or a missing first block fails the read with
// rmsg "4", and nothing is stored.
INSTANTIATE_TEST_SUITE_P(
    Table, DecoderEventRead,
    ::testing::Values(EventReadCase{"complete", {0, 1, 2}, "2", 2, {}},
                      EventReadCase{"resent_block_taken_once", {0, 1, 1, 2}, "2", 2, {}},
                      EventReadCase{"resent_first_block", {0, 0, 1, 2}, "2", 2, {}},
                      EventReadCase{"middle_block_lost",
                                    {0, 2},
                                    "4",
                                    0,
                                    {"events read incomplete: expected block 1, got block 2"}},
                      EventReadCase{"first_block_lost",
                                    {1},
                                    "4",
                                    0,
                                    {"events read incomplete: its first block is missing"}}),
    case_name<EventReadCase>);

// Three records are announced but only 30 bytes, two records' worth, arrive before the empty
// ending block, so the read fails and keeps nothing.
TEST_F(Decoder, EventReadEndingShortOfItsCountFails) {
    start_transfer(Transfer::events);
    device.events.clear();
    Bytes first{3, 0};  // three announced, two sent
    first.insert(first.end(), 30, 0x11);
    decode(event_block(0x81, 0, first));
    decode(event_block(0x01, 1, {}));
    EXPECT_EQ(device.sd.rmsg, "4");
    EXPECT_TRUE(device.events.empty()) << "nothing of an incomplete read is kept";
    EXPECT_EQ(errors(),
              std::vector<std::string>{"events read incomplete: expected 3 records, got 2"});
}

// A configuration read is done only with every line its "bc" count announced;
// a packet the device wrote again (our receipt got lost) is taken once.
struct ConfigReadCase {
    const char* name;
    std::vector<std::string> packets;
    const char* rcfg;
    std::vector<std::string> lines;
};

class DecoderConfigRead : public Decoder, public ::testing::WithParamInterface<ConfigReadCase> {};

// Each payload gets its length (payload size plus the four digits and "F") and the "F" type in
// front before decoding.
TEST_P(DecoderConfigRead, EndsCompleteOrFailed) {
    const ConfigReadCase& c = GetParam();
    reset_session(device);
    start_transfer(Transfer::config_read);
    device.sd.status = status_reading_config;
    for (const std::string& payload : c.packets) {
        const std::string length = std::to_string(payload.size() + 5);
        decode(std::string(4 - length.size(), '0') + length + "F" + payload);
    }
    EXPECT_EQ(device.sd.rcfg, c.rcfg);
    EXPECT_EQ(device.sd.status, status_idle);
    EXPECT_EQ(errors(), c.lines);
}

// "bc-5" announces five lines, and the bc line does not count itself. SV, td, zona1, vc and the
// "ec" line make the five, so kPart1 plus kEnd gives 3 lines and kPart2 plus kEnd also gives 3.
const std::string kPart1 = "bc-5\r\nSV2.10\r\ntd-N2016\r\n";
const std::string kPart2 = "zona1:3-1\r\nvc-5\r\n";
const std::string kEnd = "ec-1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DecoderConfigRead,
    ::testing::Values(ConfigReadCase{"complete", {kPart1, kPart2, kEnd}, "2", {}},
                      ConfigReadCase{"resent_packet_taken_once",
                                     {kPart1, kPart2, kPart2, kEnd},
                                     "2",
                                     {"device sent the same packet again, taken once"}},
                      ConfigReadCase{"packet_lost",
                                     {kPart1, kEnd},
                                     "4",
                                     {"configuration read incomplete: expected 5 lines, got 3"}},
                      ConfigReadCase{"count_lost",
                                     {kPart2, kEnd},
                                     "4",
                                     {"configuration read incomplete: expected ? lines, got 3"}}),
    case_name<ConfigReadCase>);

// Of the three middle packets, the block numbered 2 is out of order, header 0x02 is another kind,
// and a first-block header must have number 0. Only 'b' and 'c' are appended. 5 of 4 × 15 = 60
// bytes gives msg 5 × 100 / 60 = 8.
TEST_F(Decoder, EventBlocksOutOfOrderOrOfAnotherKindAreIgnored) {
    decode(event_block(0x81, 0, {4, 0, 'a'}));
    decode(event_block(0x01, 2, {'x'}));  // number 2 while 1 is expected
    decode(event_block(0x02, 1, {'y'}));  // another kind
    decode(event_block(0x85, 3, {'z'}));  // a first block must be number 0
    decode(event_block(0x01, 1, {'b', 'c'}));
    EXPECT_EQ(device.block_data, (Bytes{4, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(device.block_next, 2);
    EXPECT_EQ(device.block_received, 5);
    EXPECT_EQ(device.sd.msg, "8");  // 5 of 60 bytes
    EXPECT_EQ(wire().size(), 5u);   // every block is answered
}

// The packet has a header byte but no block number; it is reported yet still acknowledged.
TEST_F(Decoder, BinaryPacketWithoutBlockHeaderIsReported) {
    decode("0006B\x81");
    EXPECT_EQ(errors(), std::vector<std::string>{"error: get empty binary block"});
    EXPECT_EQ(wire(), std::vector<std::string>{kOk});
}

// The key "zona1" is found under "zona001", and the receipt is journaled before the configuration
// record.
TEST_F(Decoder, ConfigurationPacketsGoToTheBlockHandler) {
    show_all_kinds();
    decode("0012Fzona1-1");
    EXPECT_EQ(find_entry(device.config, "zona001").value, "1");
    EXPECT_EQ(record_kinds(),
              (std::vector<std::int32_t>{kind_pk7_out_receipt, kind_pk7_in_config}));
}

// Type 'C' is acknowledged; only the outgoing receipt is journaled.
TEST_F(Decoder, UnknownTypesAreAcknowledgedAndIgnored) {
    show_all_kinds();
    decode("0006Cx");
    EXPECT_EQ(wire(), std::vector<std::string>{kOk});
    EXPECT_EQ(record_kinds(), std::vector<std::int32_t>{kind_pk7_out_receipt});
}

// decode_packets takes the packets in order. "FUR1-2" closes the port after its OK, so "FTL-5" is
// dropped unanswered, log_total stays 0, and the list is emptied anyway.
TEST_F(Decoder, PacketsAreDroppedOnceThePortIsClosed) {
    upload_awaits_verdict();
    device.log_total = 0;
    device.received_packets = {bytes_of("0010FUR1-2"), bytes_of("0009FTL-5")};
    decode_packets(device);
    EXPECT_TRUE(device.received_packets.empty());
    EXPECT_EQ(wire(), std::vector<std::string>{kOk});  // only the first was answered
    EXPECT_EQ(device.log_total, 0);
}

TEST_F(Decoder, FailedOkReceiptIsReported) {
    // The receipt write fails once, and that failure must show up as an error line.
    line->fail_next_writes(1);
    decode("0009FTL-3");
    EXPECT_EQ(errors(), std::vector<std::string>{"write receipt OK error"});
}

}  // namespace
}  // namespace korvan
