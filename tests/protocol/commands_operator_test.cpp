// Operator exchange and notification commands on a scripted link: the operator's answer and its
// self-carried checksum, the marking statuses, decoding under the drive's refusal.
#include <cstring>

#include "commands_scripted.h"
#include "quillet/checksum.h"

using namespace cmdtest;

namespace {

using OperatorCommands = Scripted;

// The two leading bytes get different values, 1 and 0, so that a swap of ex and rd would show, and
// both outputs start at 9 so that an untouched one fails. The whole answer is 13 minus 2, that is
// 11 bytes: two flags, a two-byte count, a four-byte number and the five-byte date, integers low
// byte first.
TEST_F(OperatorCommands, Dokar20DecodesTheQueueState) {
    Bytes a{1, 0};
    Le(a, 3, 2);
    Le(a, 120, 4);
    FnDateTime(a, 2024, 3, 1, 12, 0);
    Answer(a);
    uchar ex = 9, rd = 9;
    ushort count = 0;
    ulong32 first = 0;
    TDateTime when;
    ASSERT_EQ(fn.DOKAR_20(&ex, &rd, &count, &first, &when), 0);
    EXPECT_EQ(ex, 1);
    EXPECT_EQ(rd, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 120u);
    // Only a nonzero date is required here; the exact conversion of the five bytes is not checked.
    EXPECT_GT(when.Val, 0.0);
}

TEST_F(OperatorCommands, Dokar23SendsOffsetAndCountAndReturnsTheBlock) {
    Answer(Fill(512, 3));
    uchar out[512];
    ushort got = 0;
    ASSERT_EQ(fn.DOKAR_23(1024, 512, out, &got), 0);
    // Both numbers travel low byte first: offset 1024 is 0x0400, sent as 00 04, and count 512 is
    // 0x0200, sent as 00 02.
    EXPECT_EQ(Last().data, (Bytes{0x00, 0x04, 0x00, 0x02}));
    EXPECT_EQ(Last().readTimeout, 5);
    EXPECT_EQ(got, 512);
    EXPECT_EQ(Bytes(out, out + 512), Fill(512, 3));
}

// This overload mixes byte orders: the two three-byte fields are high byte first, while the
// two-byte field between them and the last four bytes are low byte first. The fixed head takes 1 +
// 3 + 2 + 3 + 15 = 24 bytes, the TLV follows, and the closing number ends the 34-byte answer.
TEST_F(OperatorCommands, Dokar23HeaderForm) {
    Bytes a{0x07};
    Be(a, 0x010203, 3);
    Le(a, 0x0405, 2);
    Be(a, 0x060708, 3);
    Bytes block = Fill(15, 0x20);
    a.insert(a.end(), block.begin(), block.end());
    const Bytes tlv{0x11, 0x00, 0x02, 0x00, 0xAB, 0xCD};
    a.insert(a.end(), tlv.begin(), tlv.end());
    Le(a, 0xCAFEBABE, 4);
    Answer(a);
    uchar kind = 0, b15[15], t[16];
    ulong32 first = 0, second = 0, third = 0, fourth = 0;
    ushort tlvLen = 0;
    ASSERT_EQ(fn.DOKAR_23(0, 100, &kind, &first, &second, &third, b15, t, &tlvLen, &fourth), 0);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(first, 0x010203u);
    EXPECT_EQ(second, 0x0405u);
    EXPECT_EQ(third, 0x060708u);
    EXPECT_EQ(Bytes(b15, b15 + 15), block);
    // The length covers the whole record, the four bytes before the value as well as 0xAB 0xCD.
    EXPECT_EQ(tlvLen, 6);
    EXPECT_EQ(Bytes(t, t + 6), tlv);
    EXPECT_EQ(fourth, 0xCAFEBABEu);
}

// One row pairs the drive's answer code with what the caller must see. The first answer byte goes
// to at most one of the two code outputs, chosen by the answer code, and the other reads zero.
struct Verdict {
    uchar answerCode;
    short result;
    uchar codeOnError;
    uchar codeOnSuccess;
};

class Dokar26Verdict : public Scripted, public ::testing::WithParamInterface<Verdict> {};

TEST_P(Dokar26Verdict, ReachesTheCaller) {
    const Verdict& v = GetParam();
    // The byte 0x5C is the code to be routed, and the five bytes after it are the TLV. The TLV is
    // expected in each row, so it is decoded even under 0x03, where neither code output receives
    // 0x5C.
    Bytes a{0x5C, 0x01, 0x00, 0x01, 0x00, 0x42};
    Answer(a, v.answerCode);
    const Bytes answer = Fill(40);
    // Starting from 0xEE proves that an expected zero was written by the call and not left over.
    uchar onError = 0xEE, onSuccess = 0xEE, tlv[16];
    ushort tlvLen = 0;
    EXPECT_EQ(fn.DOKAR_26(answer.data(), 40, &onError, &onSuccess, tlv, &tlvLen), v.result);
    EXPECT_EQ(Last().code, 0x26);
    EXPECT_EQ(Last().data, answer);
    EXPECT_EQ(onError, v.codeOnError);
    EXPECT_EQ(onSuccess, v.codeOnSuccess);
    EXPECT_EQ(tlvLen, 5);
    EXPECT_EQ(Bytes(tlv, tlv + 5), (Bytes{0x01, 0x00, 0x01, 0x00, 0x42}));
}

// A refusal is returned as 0x300 plus the answer code, so 0x03 gives 0x303. In 0xA0 the top bit
// 0x80 is dropped first, which leaves 0x20 and the same result 0x320 as the row before it.
INSTANTIATE_TEST_SUITE_P(Commands, Dokar26Verdict,
                         ::testing::Values(Verdict{0x00, 0, 0, 0x5C}, Verdict{0x20, 0x320, 0x5C, 0},
                                           Verdict{0xA0, 0x320, 0x5C, 0},  // with the notice bit
                                           Verdict{0x03, 0x303, 0, 0}));

// Both codes are cleared even though no answer arrives, so a caller can't mistake old values for a
// verdict. The TLV length has no such guarantee and keeps its 99, and the transport error comes
// back unchanged.
TEST_F(OperatorCommands, Dokar26ClearsBothCodesEvenWhenTheLinkFails) {
    Fail(linkor::err::kTimeout);
    uchar onError = 0xEE, onSuccess = 0xEE;
    ushort tlvLen = 99;
    const uchar data[4] = {1, 2, 3, 4};
    EXPECT_EQ(fn.DOKAR_26(data, 4, &onError, &onSuccess, {}, &tlvLen), linkor::err::kTimeout);
    EXPECT_EQ(onError, 0);
    EXPECT_EQ(onSuccess, 0);
    EXPECT_EQ(tlvLen, 99);
}

TEST_F(OperatorCommands, Dokar26FieldFormStampsItsChecksum) {
    Answer({0x00, 0x01, 0x00, 0x00, 0x00});
    const Bytes block8 = Fill(8, 0x10), block10a = Fill(10, 0x20), block10b = Fill(10, 0x30);
    const Bytes body{0x2C, 0x04, 0x03, 0x00, 'a', 'b', 'c'};
    uchar onError = 0, onSuccess = 0, tlv[8];
    ushort tlvLen = 0;
    ASSERT_EQ(fn.DOKAR_26(0x1234, 0x7F, 1, 2, 3, 4, block8.data(), 0xAABBCC, block10a.data(),
                          0x0102, body.data(), block10b.data(), static_cast<ushort>(body.size()),
                          &onError, &onSuccess, tlv, &tlvLen),
              0);
    const Bytes& d = Last().data;
    // The fixed part is 2 + 2 + 1 + 4 + 8 + 3 + 10 + 2 + 10 = 42 bytes, and the body adds its own
    // length.
    ASSERT_EQ(d.size(), 42u + body.size());
    // The zeros at bytes 2 and 3 only hold the checksum's place, as the comparison below starts at
    // byte 4. The first number goes low byte first, but 0xAABBCC and 0x0102 go high byte first.
    Bytes expect{0x34, 0x12, 0, 0, 0x7F, 1, 2, 3, 4};
    expect.insert(expect.end(), block8.begin(), block8.end());
    expect.insert(expect.end(), {0xAA, 0xBB, 0xCC});
    expect.insert(expect.end(), block10a.begin(), block10a.end());
    expect.insert(expect.end(), {0x01, 0x02});
    expect.insert(expect.end(), body.begin(), body.end());
    expect.insert(expect.end(), block10b.begin(), block10b.end());
    // Everything but the checksum bytes as assembled, f2 in exactly one byte.
    EXPECT_EQ(Bytes(d.begin() + 4, d.end()), Bytes(expect.begin() + 4, expect.end()));
    EXPECT_EQ(d[0], 0x34);
    EXPECT_EQ(d[1], 0x12);
    ushort crc = 0;
    // The checksum is recomputed over the data as sent, with the stamped value already in bytes 2
    // and 3, low byte first.
    EXPECT_TRUE(CalcCS16_Cmd23(d.data(), static_cast<ushort>(d.size()), &crc));
    EXPECT_EQ(d[2], crc & 0xFF);
    EXPECT_EQ(d[3], crc >> 8);
}

// With a null eight-byte block the call must return before it reaches the link, which the empty
// list of sent frames confirms.
TEST_F(OperatorCommands, Dokar26FieldFormWithoutABlockSendsNothing) {
    ushort tlvLen = 0;
    const Bytes b10 = Fill(10);
    EXPECT_EQ(fn.DOKAR_26(1, 2, 3, 4, 5, 6, nullptr, 0, b10.data(), 0, nullptr, b10.data(), 0,
                          nullptr, nullptr, {}, &tlvLen),
              static_cast<short>(linkor::kCommandRefused));
    EXPECT_TRUE(script->sent.empty());
}

// Code 0x20 is returned as an error, 0x320, yet its data is still decoded. The length argument
// carries the buffer size in and the received size out.
TEST_F(OperatorCommands, NotificationAnswerIsDecodedUnder0x20) {
    Answer(Fill(12, 1), 0x20);
    const uchar data[3] = {9, 8, 7};
    uchar out[32];
    ushort outLen = sizeof out;
    EXPECT_EQ(fn.DOKAR_BF(data, 3, out, outLen), 0x320);
    EXPECT_EQ(Last().code, 0xBF);
    EXPECT_EQ(Last().data, (Bytes{9, 8, 7}));
    EXPECT_EQ(outLen, 12);

    Answer(Fill(12, 1), 0x21);
    // The first call left 12 here, so the capacity has to be restored before the next one.
    outLen = sizeof out;
    EXPECT_EQ(fn.DOKAR_B6(data, 3, out, outLen), 0x321);
    EXPECT_EQ(outLen, sizeof out);  // any other refusal decodes nothing
}

TEST_F(OperatorCommands, TheCyrillicNamedCommandIsBE) {
    // The last letter of the method name is Cyrillic, so retyping it in Latin letters names a
    // different identifier. No answer is queued, and the scripted link then replies with code 0
    // and no data.
    ASSERT_EQ(fn.DOKAR_BЕ(), 0);
    EXPECT_EQ(Last().code, 0xBE);
    EXPECT_EQ(Last().readTimeout, 1);
}

TEST_F(OperatorCommands, Dokar6SendsItsRecordsNumberAndChecksum) {
    ASSERT_EQ(fn.DOKAR_D6_Del(0x01020304, 0xBEEF), 0);
    // The leading 1 selects deletion, then come the number and the checksum, both low byte first.
    // The statistics request below is the single byte 0.
    EXPECT_EQ(Last().data, (Bytes{1, 4, 3, 2, 1, 0xEF, 0xBE}));
    // The answer holds the count before the size, the reverse of the order of the output
    // arguments.
    Bytes a;
    Le(a, 12, 2);
    Le(a, 345, 4);
    Answer(a);
    ulong32 size = 0;
    ushort count = 0;
    ASSERT_EQ(fn.DOKAR_D6_Stat(&size, &count), 0);
    EXPECT_EQ(Last().data, (Bytes{0}));
    EXPECT_EQ(count, 12);
    EXPECT_EQ(size, 345u);
}

// DOKAR_D1 answers with a status of its own.
struct MarkingStatus {
    // It also becomes the suffix of the generated test name, so it must be unique in the list and
    // hold only letters, digits or underscores.
    const char* name;
    // CTest names show the case, not its bytes.
    friend void PrintTo(const MarkingStatus& c, std::ostream* os) { *os << c.name; }
    uchar answerCode;
    Bytes answer;
    // Codes 0x20, 0x23 and 0x24 come back as themselves, 32, 35 and 36, without the 0x300 other
    // commands add; 0x30 becomes 2.
    short status;
    const char* text;  // expected text, null = as it was
};

class Dokar_D1 : public Scripted, public ::testing::WithParamInterface<MarkingStatus> {};

TEST_P(Dokar_D1, Status) {
    const MarkingStatus& m = GetParam();
    Answer(m.answer, m.answerCode);
    uchar data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ushort len = 8, first = 99, textLen = 0;
    char text[80] = "before";
    EXPECT_EQ(fn.DOKAR_D1(data, &len, &first, &textLen, text), m.status);
    EXPECT_EQ(Last().data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_STREQ(text, m.text ? m.text : "before");
    // Under 0x23 this output carries the number from the answer, checked in a separate test below.
    // For the other codes it must drop from 99 to zero.
    if (m.answerCode != 0x23) {
        EXPECT_EQ(first, 0);
    }
}

// Builds the data of a 0x23 answer: a two-byte number, the text length in bytes, then the text as
// code page 866 bytes.
Bytes Rejected(uchar first, const std::string& text) {
    Bytes a;
    Le(a, first, 2);
    Le(a, text.size(), 2);
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

// Detail6 has no text of its own and leaves the buffer alone, while NoBytes overwrites it with an
// empty string. In the hex form each byte gives two digits and a space, so the last space stays.
INSTANTIATE_TEST_SUITE_P(
    Commands, Dokar_D1,
    ::testing::Values(MarkingStatus{"Accepted", 0x00, {}, 0, nullptr},
                      MarkingStatus{"Detail1", 0x20, {1}, 32, "Неверный фискальный признак"},
                      MarkingStatus{"Detail7", 0x20, {7}, 32, "Неверная длина ответа"},
                      MarkingStatus{"Detail6", 0x20, {6}, 32, nullptr},
                      MarkingStatus{"Rejected", 0x23, Rejected(5, "\x8e\xe8\xa8\xa1\xaa\xa0"), 35,
                                    "Ошибка"},
                      MarkingStatus{"Bytes", 0x24, {0x01, 0x0A, 0xFF}, 36, "01 0A FF "},
                      MarkingStatus{"NoBytes", 0x24, {}, 36, ""},
                      MarkingStatus{"State", 0x30, {}, 2, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OperatorCommands, Dokar_D1RejectionFieldsAndOtherFailures) {
    Answer(Rejected(5, "\x8e\xe8\xa8\xa1\xaa\xa0"), 0x23);
    uchar data[2] = {0, 0};
    ushort len = 2, first = 0, textLen = 0;
    char text[256];
    EXPECT_EQ(fn.DOKAR_D1(data, &len, &first, &textLen, text), 35);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(textLen, 6);

    // A code without a status of its own gives 1, and the text is the name of the usual error
    // number, 0x300 + 0x05.
    Answer({}, 0x05);
    EXPECT_EQ(fn.DOKAR_D1(data, &len, &first, &textLen, text), 1);
    EXPECT_EQ(std::string(text), fn.ErrorObj.GetErrName(0x305));

    // The hex text of 0x24 is cut to a small buffer, never past it.
    Answer(Fill(2), 0x24);
    // Two bytes would need six characters and a terminator. Four fit one whole group, "00 ", and
    // its terminator.
    char small[4];
    EXPECT_EQ(fn.DOKAR_D1(data, &len, &first, &textLen, small), 36);
    EXPECT_STREQ(small, "00 ");
}

}  // namespace
