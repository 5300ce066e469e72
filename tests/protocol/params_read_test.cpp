// Answer fields through TLinkor: the readers' results reach the error state.
#include <gtest/gtest.h>

#include <cstring>

#include "linkor/TLinkor.h"

namespace {

// Places an answer frame with `data` and answer code 0 in the answer buffer.
void PlaceAnswer(TLinkor& lnk, std::initializer_list<uchar> data) {
    uchar* a = lnk.GetAnswerBlock();
    a[0] = 0x04;
    a[3] = 0x00;
    std::memcpy(a + 4, data.begin(), data.size());
    lnk.SetAnswerLen(static_cast<ushort>(data.size() + 6));
    lnk.AnswerFinish();
    lnk.AnswerBegin();
}

TEST(ParamRead, FieldsAreReadInOrder) {
    TLinkor lnk(nullptr, nullptr, 0);
    PlaceAnswer(lnk, {0x07, 0x34, 0x12, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 'A', 'B'});
    ulong32 b = 0, w = 0;
    std::uint64_t bcd = 0;
    char text[8];
    ushort len = 0;
    EXPECT_TRUE(lnk.GetParam(b, 32));
    EXPECT_TRUE(lnk.GetParam(w, 33));
    EXPECT_TRUE(lnk.GetParam(bcd, 6));
    EXPECT_TRUE(lnk.GetParam(text, sizeof text, nullptr, 1, len));
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(w, 0x1234u);
    EXPECT_EQ(bcd, 12345u);
    EXPECT_STREQ(text, "AB");
    EXPECT_EQ(lnk.GetAnswerRest(), 0u);
    EXPECT_EQ(lnk.GetMistrel(), 0);
}

TEST(ParamRead, FailureLeaves519AndSuccessLeavesTheErrorState) {
    TLinkor lnk(nullptr, nullptr, 0);
    PlaceAnswer(lnk, {0x4A, 0x01, 0x02, 0x03, 0x04, 0x05});
    lnk.ErrorObj.ErrCode = 0x302;  // a drive failure whose answer is still decoded
    ulong32 v = 0;
    EXPECT_TRUE(lnk.GetParam(v, 32));
    EXPECT_EQ(lnk.GetMistrel(), 0x302);
    double d = 0;
    EXPECT_FALSE(lnk.GetParam(d, 33, *std::make_unique<ushort>(0)));  // not an amount code
    EXPECT_EQ(lnk.GetMistrel(), 519);
}

TEST(ParamRead, TextLongerThanTheCallersBufferIsRefused) {
    TLinkor lnk(nullptr, nullptr, 0);
    PlaceAnswer(lnk, {'A', 'B', 'C', 'D', 'E', 'F'});
    char small[4] = {'x', 'x', 'x', 'x'};
    ushort len = 0;
    EXPECT_FALSE(lnk.GetParam(small, sizeof small, nullptr, 1, len));
    EXPECT_EQ(lnk.GetMistrel(), 519);
}

TEST(ParamRead, CommandFieldsAreReadAtTheWriteCursor) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x30);
    ushort len = 2;
    lnk.AddParam(33, len, 0x0102);
    lnk.CommandFinish();
    const uchar frame[] = {0x04, 0x03, 0x00, 0x30, 0x02, 0x01, 0x00, 0x00};
    lnk.SetCommandBlock(frame, sizeof frame);  // cursor at the frame start
    char text[16];
    len = 1;
    EXPECT_TRUE(lnk.GetCmdParam(text, sizeof text, nullptr, 32, len));
    EXPECT_STREQ(text, "4");  // the start byte
}

}  // namespace
