#include "quillet/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uchar* Ascii(const char* s) {
    return reinterpret_cast<const uchar*>(s);
}

TEST(Crc16, PublishedCheckValues) {
    EXPECT_EQ(CalcCS16(Ascii("123456789"), 9), 0x29B1);
    EXPECT_EQ(CalcCS16(nullptr, 0), 0xFFFF);
    EXPECT_EQ(CRC16_ccitt_29B1(Ascii("123456789"), 9, 0xFFFF), 0x29B1);
    EXPECT_EQ(CRC16_ccitt_29B1(Ascii("123456789"), 9, 0), 0x31C3);  // CRC-16/XMODEM
    EXPECT_EQ(CRC16_ccitt_29B1(nullptr, 0, 0x1234), 0x1234);
}

TEST(Crc16, TableAndBitwiseAgreeAndContinueOverSplitData) {
    std::vector<uchar> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uchar>(i * 7 + 3);
    for (ushort len : {1, 2, 255, 256, 999, 1000}) {
        const ushort whole = CalcCS16(data.data(), len);
        EXPECT_EQ(CRC16_ccitt_29B1(data.data(), len, 0xFFFF), whole) << len;
        const ushort first = CRC16_ccitt_29B1(data.data(), len / 2, 0xFFFF);
        EXPECT_EQ(CRC16_ccitt_29B1(data.data() + len / 2, len - len / 2, first), whole) << len;
    }
}

TEST(Crc16, CoversTheFullSixteenBitLength) {
    std::vector<uchar> data(65535, 0xA5);
    const ushort all = CalcCS16(data.data(), 65535);
    EXPECT_EQ(all, CRC16_ccitt_29B1(data.data(), 65535, 0xFFFF));
    data.back() ^= 1;  // the last byte counts
    EXPECT_NE(CalcCS16(data.data(), 65535), all);
}

TEST(Crc16Cmd23, ValidatesAndStampsRecords) {
    uchar record[] = {0x01, 0x02, 0xC3, 0x89, 0x03, 0x04};
    ushort crc = 0;
    EXPECT_TRUE(CalcCS16_Cmd23(record, sizeof record, &crc));
    EXPECT_EQ(crc, 0x89C3);
    EXPECT_EQ(crc, CalcCS16(std::vector<uchar>{1, 2, 3, 4}.data(), 4));

    record[2] = 0x00;  // corrupt the stored CRC: mismatch, the computed value is still given
    crc = 0;
    EXPECT_FALSE(CalcCS16_Cmd23(record, sizeof record, &crc));
    EXPECT_EQ(crc, 0x89C3);
    EXPECT_EQ(record[2], 0x00);  // the record is not changed

    record[2] = 0xC3;
    record[5] ^= 0x10;  // corrupt the data
    EXPECT_FALSE(CalcCS16_Cmd23(record, sizeof record));
}

TEST(Crc16Cmd23, RecordsShorterThanFourBytesHoldNoCrc) {
    const uchar record[] = {0xFF, 0xFF, 0xFF};
    ushort crc = 0x5555;
    EXPECT_FALSE(CalcCS16_Cmd23(record, 3, &crc));
    EXPECT_EQ(crc, 0x5555);
    EXPECT_FALSE(CalcCS16_Cmd23(record, 0, &crc));
    // Exactly four bytes: the CRC covers bytes 0..1 only.
    const uchar four[] = {0x01, 0x02, 0, 0};
    EXPECT_FALSE(CalcCS16_Cmd23(four, 4, &crc));
    EXPECT_EQ(crc, CalcCS16(four, 2));
}

TEST(CheckBuf, EveryByteMustEqualTheValue) {
    const uchar zeros[4] = {0, 0, 0, 0};
    const uchar mixed[4] = {0, 0, 1, 0};
    EXPECT_TRUE(CheckBuf(zeros, 4, 0));
    EXPECT_FALSE(CheckBuf(zeros, 4, 0xFF));
    EXPECT_FALSE(CheckBuf(mixed, 4, 0));
    EXPECT_TRUE(CheckBuf(mixed, 2, 0));
    EXPECT_TRUE(CheckBuf(nullptr, 0, 7));
    EXPECT_TRUE(CheckBuf(nullptr, -5, 7));
}

}  // namespace
