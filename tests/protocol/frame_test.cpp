// Command frames built in the TLinkor command buffer.
#include <gtest/gtest.h>

#include <vector>

#include "linkor/TLinkor.h"
#include "quillet/checksum.h"

namespace {

std::vector<uchar> CommandBytes(const TLinkor& lnk) {
    return {lnk.GetCommandBlock(), lnk.GetCommandBlock() + lnk.GetCommandLen()};
}

TEST(Frame, CommandCodeIsFFBeforeTheFirstCommand) {
    TLinkor lnk(nullptr, nullptr, 0);
    EXPECT_EQ(lnk.GetCommandCode(), 0xFF);
    EXPECT_EQ(lnk.GetCommandLen(), 0);
}

TEST(Frame, EmptyCommandIsSixBytesWithItsCrc) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x30);
    lnk.CommandFinish();
    // CRC-16/CCITT-FALSE over 01 00 30.
    const uchar body[] = {0x01, 0x00, 0x30};
    const ushort crc = CalcCS16(body, 3);
    EXPECT_EQ(CommandBytes(lnk),
              (std::vector<uchar>{0x04, 0x01, 0x00, 0x30, uchar(crc & 0xFF), uchar(crc >> 8)}));
    EXPECT_EQ(lnk.GetCommandCode(), 0x30);
}

TEST(Frame, FieldsGrowTheLengthAndTheCrcCoversThem) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x3F);
    ushort len = 4;
    ASSERT_TRUE(lnk.AddParam(49, len, std::uint64_t{0x11223344}));
    lnk.CommandFinish();
    const std::vector<uchar> f = CommandBytes(lnk);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[1] | (f[2] << 8), 5);
    EXPECT_EQ((std::vector<uchar>(f.begin() + 3, f.begin() + 8)),
              (std::vector<uchar>{0x3F, 0x44, 0x33, 0x22, 0x11}));
    const ushort crc = CalcCS16(f.data() + 1, 7);
    EXPECT_EQ(f[8], crc & 0xFF);
    EXPECT_EQ(f[9], crc >> 8);
}

TEST(Frame, CommandBeginClearsThePreviousCommand) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x01);
    ushort len = 8;
    lnk.AddParam(68, len, ~std::uint64_t{0});
    lnk.CommandBegin(0x04, 0x02);
    lnk.CommandFinish();
    EXPECT_EQ(lnk.GetCommandLen(), 6);
    for (int i = 6; i < 14; ++i) EXPECT_EQ(lnk.GetCommandBlock()[i], 0) << i;
}

TEST(Frame, SetCommandBlockCopiesAReadyFrameAndRefusesOneTooLong) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x30);
    const uchar ready[] = {0x04, 0x01, 0x00, 0x31, 0xAA, 0xBB};
    ASSERT_TRUE(lnk.SetCommandBlock(ready, sizeof ready));
    EXPECT_EQ(CommandBytes(lnk), (std::vector<uchar>(ready, ready + 6)));
    EXPECT_EQ(lnk.GetCommandCode(), 0x30);  // the code of the built command stays

    std::vector<uchar> huge(16385, 0x04);
    EXPECT_FALSE(lnk.SetCommandBlock(huge.data(), static_cast<ushort>(huge.size())));
    EXPECT_EQ(lnk.GetCommandLen(), 6);
}

TEST(Frame, CalcCSIsTheXorWithoutFirstAndLastByte) {
    const uchar buf[] = {0xFF, 0x01, 0x02, 0x04, 0xFF};
    EXPECT_EQ(TLinkor::CalcCS(buf, sizeof buf), 0x07);
    EXPECT_EQ(TLinkor::CalcCS(buf, 2), 0);
}

TEST(Frame, AnswerFinishStampsAFramePlacedInTheAnswerBuffer) {
    TLinkor lnk(nullptr, nullptr, 0);
    uchar* a = lnk.GetAnswerBlock();
    a[0] = 0x04;
    a[3] = 0x00;
    a[4] = 0x42;
    lnk.SetAnswerLen(7);
    lnk.AnswerFinish();
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[2], 0);
    const ushort crc = CalcCS16(a + 1, 4);
    EXPECT_EQ(a[5], crc & 0xFF);
    EXPECT_EQ(a[6], crc >> 8);
    ulong32 v = 0;
    lnk.AnswerBegin();
    EXPECT_TRUE(lnk.GetParam(v, 32));
    EXPECT_EQ(v, 0x42u);
}

TEST(Frame, OptionsRecordIsCopiedWholeAndReturnedWithTheCurrentKind) {
    FNOpts opts{};
    opts.IntfKind = 7;
    opts.PortNum = 3;
    opts.BaudRate = 57600;
    opts.DevSerial[0] = 'F';
    TLinkor lnk(nullptr, &opts, 0x04E40409);
    lnk.SetActiveInterface(9);
    FNOpts back{};
    EXPECT_EQ(lnk.GetOpts(&back), &back);
    EXPECT_EQ(back.IntfKind, 9);
    EXPECT_EQ(back.PortNum, 3);
    EXPECT_EQ(back.BaudRate, 57600u);
    EXPECT_EQ(back.DevSerial[0], 'F');
    EXPECT_EQ(lnk.GetLang(), 0x04E40409u);
    EXPECT_EQ(lnk.GetActiveInterface(), 9);
}

}  // namespace
