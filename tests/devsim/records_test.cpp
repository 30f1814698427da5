/*
 * Checks the byte layout that log_payloads and event_payloads give to stored log and event records
 * when split into packets of a given size.
 */
#include "devsim/records.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan::devsim {
namespace {

// With at most 2 records per packet, three logs give two packets. Each packet starts with 0x00, or
// 0x01 on the last, then holds the code in upper-case hex, '::', the type, '::', the text and a
// zero byte. No logs give no packets.
TEST(LogPayloads, SeparatesRecordsWithZeroBytesAndFlagsTheLastPacket) {
    const std::vector<LogRecord> logs{{0x10, "MS", "a"}, {0x11, "ER", "b"}, {0xABC, "WN", "c"}};
    const std::vector<Bytes> payloads = log_payloads(logs, 2);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(std::string(payloads[0].begin(), payloads[0].end()), std::string("\x00"
                                                                               "10::MS::a\x00"
                                                                               "11::ER::b\x00",
                                                                               21));
    EXPECT_EQ(std::string(payloads[1].begin(), payloads[1].end()), std::string("\x01"
                                                                               "ABC::WN::c\x00",
                                                                               12));
    EXPECT_TRUE(log_payloads({}, 4).empty());
}

TEST(EventPayloads, CarriesCountAndRecordsThenAnEmptyBlock) {
    EventRecord record;
    record.time = 0x01020304;
    record.event_id = 7;
    record.event = 130;
    record.g = 1;
    record.z = 3;
    record.u = 0;
    record.ex = 4;
    record.status = 0x21;
    // Each record takes 15 bytes: time and event_id as 4 little-endian bytes each, event as 2,
    // then g, z, u, ex and status as one byte each.
    const std::vector<Bytes> payloads = event_payloads({record, record}, 20);
    // 2 count bytes + 30 record bytes in blocks of 20 data bytes, then the end.
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(payloads[0].size(), 22u);
    // The first block opens with 0x81 and later ones with 0x01. The second byte numbers blocks
    // from 0, and the data begins with the record count as 2 little-endian bytes.
    EXPECT_EQ(payloads[0][0], 0x81);
    EXPECT_EQ(payloads[0][1], 0);
    EXPECT_EQ(payloads[0][2], 2);
    EXPECT_EQ(payloads[0][3], 0);
    const Bytes first_record(payloads[0].begin() + 4, payloads[0].begin() + 19);
    const Bytes expected{0x04, 0x03, 0x02, 0x01, 7, 0, 0, 0, 130, 0, 1, 3, 0, 4, 0x21};
    EXPECT_EQ(first_record, expected);
    // The 32 data bytes leave 12 for block 1 after the first 20, so its size is 2 + 12 = 14; the
    // closing block 2 carries no data.
    EXPECT_EQ(payloads[1].size(), 14u);
    EXPECT_EQ(payloads[1][0], 0x01);
    EXPECT_EQ(payloads[1][1], 1);
    EXPECT_EQ(payloads[2], (Bytes{0x01, 2}));
}

TEST(EventPayloads, NoEventsStillSendCountAndEnd) {
    const std::vector<Bytes> payloads = event_payloads({}, 240);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], (Bytes{0x81, 0, 0, 0}));
    EXPECT_EQ(payloads[1], (Bytes{0x01, 1}));
}

}  // namespace
}  // namespace korvan::devsim
