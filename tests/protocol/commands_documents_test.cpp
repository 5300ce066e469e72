// Fiscal document commands on a scripted link: document summaries and their layouts, the
// registration reports, TLV reads and their bounds.
#include <cstring>

#include "commands_scripted.h"
#include "quillet/datetime.h"

using namespace cmdtest;

namespace {

using DocumentCommands = Scripted;

// The common part of a summary after the type: ConfirmSign, date-time, number, fiscal sign.
void Common(Bytes& a, uchar confirm, ulong32 num, ulong32 fp) {
    a.push_back(confirm);
    FnDateTime(a, 2023, 7, 1, 9, 30);
    Le(a, num, 4);
    Le(a, fp, 4);
}

// A registration summary (type 1 or 11) cut or padded to a whole frame of `frameLen` bytes.
Bytes Registration(uchar type, std::size_t frameLen) {
    Bytes a{type};
    Common(a, 1, 1, 0xA1B2C3D4);
    Text(a, "770123456789", 12);
    Text(a, "0000000001012345", 20);
    a.push_back(0x01);  // NalogSign
    a.push_back(0x02);  // Mode
    a.push_back(0x04);  // ModeExt
    Text(a, "7704211201", 12);
    Le(a, 0x00000020, 4);  // reason
    a.resize(frameLen - 6, 0x00);
    return a;
}

struct Layout {
    std::size_t frameLen;
    uchar callerFormat;
    uchar expectFormat;
    bool longFields;
};

class Rep01Layout : public Scripted, public ::testing::WithParamInterface<Layout> {};

TEST_P(Rep01Layout, FormatVerFollowsTheAnswerLength) {
    const Layout& l = GetParam();
    Answer(Registration(1, l.frameLen));
    uchar format = l.callerFormat;
    RepPtr rec;
    ASSERT_EQ(fn.DOKAR_40(1, &format, &rec, true), 0);
    const Rep_01* r = RepAs<Rep_01>(rec.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DocType, 1);
    EXPECT_EQ(r->FormatVer, l.expectFormat);
    EXPECT_EQ(format, l.expectFormat);
    EXPECT_EQ(r->DocNum, 1u);
    EXPECT_EQ(r->FP, 0xA1B2C3D4u);
    EXPECT_STREQ(r->INN, "770123456789");
    EXPECT_STREQ(r->KKMNum, "0000000001012345");
    EXPECT_EQ(r->NalogSign, 1);
    EXPECT_EQ(r->Mode, 2);
    EXPECT_EQ(r->ModeExt, l.longFields ? 4 : 0);
    if (l.longFields) {
        EXPECT_EQ(std::string(r->INNOFD).substr(0, 4), "7704");
    } else {
        EXPECT_STREQ(r->INNOFD, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Rep01Layout,
                         ::testing::Values(Layout{55, 0, 1, false}, Layout{55, 1, 1, false},
                                           Layout{55, 2, 1, false}, Layout{60, 0, 3, true},
                                           Layout{60, 1, 3, true}, Layout{60, 2, 2, true},
                                           Layout{68, 0, 3, true}));

TEST_F(DocumentCommands, ReRegistrationShortLayoutReadsAByteReason) {
    Bytes a = Registration(11, 55);
    a.push_back(0x07);  // the byte reason right after Mode
    Answer(a);
    uchar format = 0;
    RepPtr rec;
    ASSERT_EQ(fn.DOKAR_40(5, &format, &rec, true), 0);
    const Rep_11* r = RepAs<Rep_11>(rec.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Reason, 7u);
    EXPECT_EQ(r->FormatVer, 1);
    EXPECT_EQ(r->ModeExt, 0);
    // A re-registration is also seen through its registration members.
    EXPECT_NE(RepAs<Rep_01>(rec.get()), nullptr);
}

TEST_F(DocumentCommands, ReRegistrationLongLayoutBy40And50) {
    // 60 bytes: the long members but no room for the dword reason. 0x40 keeps FormatVer 1 below
    // 72 bytes; 0x50 sets 3 for every long answer.
    Answer(Registration(11, 60));
    uchar format = 1;
    RepPtr rec;
    ASSERT_EQ(fn.DOKAR_40(5, &format, &rec, true), 0);
    EXPECT_EQ(RepAs<Rep_11>(rec.get())->FormatVer, 1);
    EXPECT_EQ(RepAs<Rep_11>(rec.get())->ModeExt, 4);
    EXPECT_EQ(RepAs<Rep_11>(rec.get())->Reason, 0u);

    Answer(Registration(11, 72));
    format = 1;
    ASSERT_EQ(fn.DOKAR_40(5, &format, &rec, true), 0);
    EXPECT_EQ(RepAs<Rep_11>(rec.get())->FormatVer, 3);
    EXPECT_EQ(RepAs<Rep_11>(rec.get())->Reason, 0x20u);

    Bytes b{0};  // storage byte 0: the summary follows
    Bytes reg = Registration(11, 60);
    b.insert(b.end(), reg.begin(), reg.end());
    Answer(b);
    format = 1;
    uchar storage = 9;
    ASSERT_EQ(fn.DOKAR_50(5, &format, &rec, &storage, true), 0);
    EXPECT_EQ(storage, 0);
    EXPECT_EQ(RepAs<Rep_11>(rec.get())->FormatVer, 3);
    EXPECT_EQ(format, 3);
}

TEST_F(DocumentCommands, SummariesOfEveryRecordType) {
    {
        Bytes a{2};
        Common(a, 1, 10, 111);
        Le(a, 42, 2);
        Answer(a);
        RepPtr rec;
        ASSERT_EQ(fn.DOKAR_40(10, nullptr, &rec, true), 0);
        const auto* r = RepAs<Rep_02_05>(rec.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->SessNum, 42);
        EXPECT_EQ(r->ConfirmSign, 1);
        EXPECT_EQ(r->FormatVer, 0);
        EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd hh:nn", r->DateTime), "2023-07-01 09:30");
    }
    {
        Bytes a{3};
        Common(a, 0, 11, 222);
        a.push_back(2);     // OperType
        Le(a, 1234567, 5);  // 12345.67
        Answer(a);
        RepPtr rec;
        ASSERT_EQ(fn.DOKAR_40(11, nullptr, &rec, true), 0);
        const auto* r = RepAs<Rep_03_04_31_41>(rec.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->OperType, 2);
        EXPECT_DOUBLE_EQ(r->Sum, 12345.67);
        EXPECT_TRUE(r->Tlv.empty());
    }
    for (uchar type : {uchar(6), uchar(7)}) {
        Bytes a{type};
        Common(a, 1, 12, 333);
        Text(a, "770123456789", 12);
        Text(a, "0000000001012345", 20);
        Answer(a);
        RepPtr rec;
        ASSERT_EQ(fn.DOKAR_40(12, nullptr, &rec, true), 0);
        ASSERT_EQ(rec->DocType, type);
        const char* inn = type == 6 ? RepAs<Rep_06>(rec.get())->INN : RepAs<Rep_07>(rec.get())->INN;
        EXPECT_STREQ(inn, "770123456789");
        EXPECT_EQ(RepAs<Rep_06>(rec.get()) != nullptr, type == 6);
    }
    {
        Bytes a{21};
        Common(a, 1, 13, 444);
        Le(a, 17, 4);
        a.insert(a.end(), {23, 6, 30});
        Answer(a);
        RepPtr rec;
        ASSERT_EQ(fn.DOKAR_40(13, nullptr, &rec, true), 0);
        const auto* r = RepAs<Rep_21>(rec.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->UncnfDocCount, 17u);
        EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd", r->UncnfDocDate), "2023-06-30");
    }
}

TEST_F(DocumentCommands, TypeWithoutRecordSucceedsWithNone) {
    Bytes a{9};
    Common(a, 1, 14, 555);
    Answer(a);
    RepPtr rec = MakeRep<Rep_02_05>(2);  // a stale record is replaced, never kept
    ASSERT_EQ(fn.DOKAR_40(14, nullptr, &rec, true), 0);
    EXPECT_EQ(rec, nullptr);
}

TEST_F(DocumentCommands, WithoutParsingNothingIsDecoded) {
    Answer(Registration(1, 68));
    uchar format = 5;
    RepPtr rec = MakeRep<Rep_02_05>(5);
    ASSERT_EQ(fn.DOKAR_40(1, &format, &rec, false), 0);
    EXPECT_EQ(Last().code, 0x40);
    EXPECT_EQ(Last().data, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Last().readTimeout, 10);
    EXPECT_EQ(rec->DocType, 5);
    EXPECT_EQ(format, 5);
}

TEST_F(DocumentCommands, FailedSummaryLeavesTheRecord) {
    Answer({}, 0x08);
    RepPtr rec = MakeRep<Rep_02_05>(2);
    EXPECT_EQ(fn.DOKAR_40(1, nullptr, &rec, true), 0x308);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->DocType, 2);
}

TEST_F(DocumentCommands, Storage1ExtendedReceiptWithTextAndTlv) {
    Bytes a{1, 1, 31};  // storage 1, text present, type 31
    FnDateTime(a, 2024, 2, 29, 23, 59);
    Le(a, 900, 4);
    Le(a, 0xDEADBEEF, 4);
    a.push_back(1);
    Le(a, 100, 5);
    Bytes extra = Fill(12, 0x30);
    a.insert(a.end(), extra.begin(), extra.end());
    for (int i = 0; i < 11; ++i) Le(a, 100 * (i + 1), 5);
    Text(a, "\x8f\xe0\xae\xa4\xa0\xa6\xa0", 16);  // "Продажа" in code page 866
    const Bytes tlv{0x23, 0x04, 0x02, 0x00, 0xAA, 0xBB};
    a.insert(a.end(), tlv.begin(), tlv.end());
    Answer(a);
    uchar format = 0, storage = 0;
    RepPtr rec;
    ASSERT_EQ(fn.DOKAR_50(900, &format, &rec, &storage, true), 0);
    EXPECT_EQ(storage, 1);
    EXPECT_EQ(format, 3);
    const auto* r = RepAs<Rep_03_04_31_41>(rec.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DocType, 31);
    EXPECT_EQ(r->FormatVer, 3);
    EXPECT_EQ(r->ConfirmSign, 0);
    EXPECT_EQ(r->DocNum, 900u);
    EXPECT_EQ(r->FP, 0xDEADBEEFu);
    EXPECT_DOUBLE_EQ(r->Sum, 1.0);
    EXPECT_EQ(Bytes(r->Extra, r->Extra + 12), extra);
    EXPECT_DOUBLE_EQ(r->Sums[0], 1.0);
    EXPECT_DOUBLE_EQ(r->Sums[10], 11.0);
    EXPECT_STREQ(r->Text, "Продажа");
    EXPECT_EQ(r->Tlv, tlv);
}

TEST_F(DocumentCommands, Storage1OfADocumentWithoutExtendedRecordIs0x701) {
    Bytes a{1, 0, 5};
    Common(a, 0, 1, 1);
    Answer(a);
    RepPtr rec;
    uchar storage = 0;
    EXPECT_EQ(fn.DOKAR_50(1, nullptr, &rec, &storage, true), 0x701);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(storage, 1);
}

TEST_F(DocumentCommands, Dokar41FillsThreeMembersOfTheConfirmation) {
    Bytes a;
    FnDateTime(a, 2023, 7, 2, 10, 0);
    Bytes fp = Fill(18, 0x60);
    a.insert(a.end(), fp.begin(), fp.end());
    Le(a, 99, 4);
    Answer(a);
    Rep_Confirmation c{};
    std::strcpy(c.OfdInn, "7704211201");
    ASSERT_EQ(fn.DOKAR_41(7, &c, true), 0);
    EXPECT_EQ(c.Present, 1);
    EXPECT_STREQ(c.OfdInn, "7704211201");
    EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd hh:nn", c.DateTime), "2023-07-02 10:00");
    EXPECT_EQ(Bytes(c.FP, c.FP + 18), fp);
}

// 0x43: the answer length decides the layout and the width of the reason.
Bytes RegistrationReport(bool longLayout, int reasonWidth) {
    Bytes a;
    FnDateTime(a, 2022, 1, 15, 8, 0);
    Text(a, "770123456789", 12);
    Text(a, "0000000001012345", 20);
    a.push_back(0x01);
    a.push_back(0x22);
    if (longLayout) {
        a.push_back(0x05);
        Text(a, "7704211201", 12);
    }
    Le(a, 0x0000000D, reasonWidth);
    Le(a, 77, 4);
    Le(a, 0x11223344, 4);
    return a;
}

struct Report43 {
    uchar regNum;
    bool longLayout;
    int reasonWidth;
    uchar callerFormat;
    uchar expectFormat;
};

class Dokar43Layout : public Scripted, public ::testing::WithParamInterface<Report43> {};

TEST_P(Dokar43Layout, ReadsByAnswerLength) {
    const Report43& p = GetParam();
    Answer(RegistrationReport(p.longLayout, p.reasonWidth));
    uchar format = p.callerFormat, nalog = 0, mode = 0, modeExt = 0;
    TDateTime when;
    char inn[13], kkm[21], innOfd[13] = "none";
    ulong32 reason = 0, doc = 0, fp = 0;
    ASSERT_EQ(fn.DOKAR_43(p.regNum, &format, &when, inn, kkm, &nalog, &mode, &modeExt, innOfd,
                          &reason, &doc, &fp),
              0);
    EXPECT_EQ(Last().data, p.regNum ? Bytes{p.regNum} : Bytes{});
    EXPECT_EQ(format, p.expectFormat);
    EXPECT_STREQ(inn, "770123456789");
    EXPECT_EQ(mode, 0x22);
    EXPECT_EQ(modeExt, p.longLayout ? 5 : 0);
    EXPECT_EQ(std::string(innOfd).substr(0, 10), p.longLayout ? "7704211201" : "none");
    EXPECT_EQ(reason, p.regNum ? 0x0Du : 0u);
    EXPECT_EQ(doc, 77u);
    EXPECT_EQ(fp, 0x11223344u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Dokar43Layout,
    ::testing::Values(Report43{1, false, 1, 0, 0},   // 54-byte frame: byte reason
                      Report43{0, false, 0, 2, 2},   // 53 bytes, no reason
                      Report43{0, true, 0, 1, 3},    // 66 bytes: long layout, format 3
                      Report43{2, true, 4, 0, 3},    // 70 bytes: format 3 when it was 0
                      Report43{2, true, 4, 2, 2}));  // 70 bytes: a caller's 2 stays

TEST_F(DocumentCommands, Dokar44WithNoTagExchangesButDecodesNothing) {
    Answer(Bytes{0x01, 0x02, 0x03, 0x00, 'a', 'b', 'c'});
    char text[8] = "keep";
    ASSERT_EQ(fn.DOKAR_44(0, 0xFFFF, std::span<char>(text)), 0);
    EXPECT_EQ(Last().code, 0x44);
    EXPECT_EQ(Last().data, (Bytes{0xFF, 0xFF}));
    EXPECT_STREQ(text, "keep");
    Answer({});
    ASSERT_EQ(fn.DOKAR_44(3, 0xFFFF), 0);
    EXPECT_EQ(Last().data, (Bytes{3, 0xFF, 0xFF}));
}

TEST_F(DocumentCommands, Dokar44TextIsConvertedAndBounded) {
    Bytes a{0xF9, 0x03, 0x0C, 0x00};
    Text(a, "\x8e\x8e\x8e \x90\xae\xac\xa0\xe8\xaa\xa0", 12);  // "ООО Ромашка"
    Answer(a);
    char text[64];
    ASSERT_EQ(fn.DOKAR_44(1, 1017, std::span<char>(text)), 0);
    EXPECT_EQ(Last().data, (Bytes{1, 0xF9, 0x03}));
    EXPECT_STREQ(text, "ООО Ромашка");

    Answer(a);
    char small[8];
    ASSERT_EQ(fn.DOKAR_44(1, 1017, std::span<char>(small)), 0);
    EXPECT_STREQ(small, "ООО ");  // cut at a whole character
}

TEST_F(DocumentCommands, Dokar44BytesFormTakesTheWholeTlv) {
    const Bytes tlv{0xB9, 0x04, 0x01, 0x00, 0x02};
    Answer(tlv);
    uchar out[16];
    ushort len = 0;
    ASSERT_EQ(fn.DOKAR_44(1, 1209, std::span<uchar>(out), &len), 0);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(Bytes(out, out + len), tlv);
}

TEST_F(DocumentCommands, Dokar46CutsATlvToTheRequestedLength) {
    Bytes tlv{0x01, 0x04, 0x28, 0x01};  // 4 + 296 = 300 bytes
    Bytes value = Fill(296);
    tlv.insert(tlv.end(), value.begin(), value.end());
    Answer(tlv);
    uchar dst[100 + 4];
    std::fill(std::begin(dst), std::end(dst), 0xEE);
    ushort len = 100;
    ASSERT_EQ(fn.DOKAR_46(dst, &len), 0);
    EXPECT_EQ(len, 100);
    EXPECT_EQ(Bytes(dst, dst + 100), Bytes(tlv.begin(), tlv.begin() + 100));
    for (int i = 100; i < 104; ++i) EXPECT_EQ(dst[i], 0xEE);

    Answer(tlv);
    uchar big[400];
    len = 400;
    ASSERT_EQ(fn.DOKAR_46(big, &len), 0);
    EXPECT_EQ(len, 300);
}

TEST_F(DocumentCommands, Dokar47ReportsATlvThatDoesNotFit) {
    Bytes tlv{0x02, 0x04, 0x10, 0x00};
    Bytes value = Fill(16);
    tlv.insert(tlv.end(), value.begin(), value.end());
    tlv.push_back(0x99);  // a byte after the TLV is not part of it
    Answer(tlv);
    uchar dst[32];
    ushort len = 0;
    ASSERT_EQ(fn.DOKAR_47(dst, &len), 0);
    EXPECT_EQ(len, 20);

    Answer(tlv);
    uchar small[8];
    EXPECT_EQ(fn.DOKAR_47(small, &len), linkor::err::kParam);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(Bytes(small, small + 8), Bytes(tlv.begin(), tlv.begin() + 8));
}

TEST_F(DocumentCommands, Dokar48ReadsAllOrTheRequestedLength) {
    Answer(Fill(700));
    std::vector<uchar> data;
    ushort len = 0;
    ASSERT_EQ(fn.DOKAR_48(3, &data, &len), 0);
    EXPECT_EQ(len, 700);
    EXPECT_EQ(data, Fill(700));

    Answer(Fill(700));
    len = 10;
    ASSERT_EQ(fn.DOKAR_48(3, &data, &len), 0);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(data, Fill(10));
}

TEST_F(DocumentCommands, Dokar49ByKind) {
    Answer({0x34, 0x12});
    ushort out = 0;
    ASSERT_EQ(fn.DOKAR_49(1, 7, &out), 0);
    EXPECT_EQ(Last().data, (Bytes{1, 7}));
    EXPECT_EQ(out, 0x1234);
    Answer({0x01, 0x00});
    ASSERT_EQ(fn.DOKAR_49(2, 0x01020304, &out), 0);
    EXPECT_EQ(Last().data, (Bytes{2, 4, 3, 2, 1}));
    EXPECT_EQ(out, 1);

    // Kind 3 sends nothing and returns the error state as it stands.
    Answer({}, 0x02);
    fn.DOKAR_4B();
    const std::size_t sent = script->sent.size();
    out = 55;
    EXPECT_EQ(fn.DOKAR_49(3, 1, &out), 0x302);
    EXPECT_EQ(script->sent.size(), sent);
    EXPECT_EQ(out, 55);
}

TEST_F(DocumentCommands, Dokar4AHeaderTlvAndTail) {
    Bytes a = Fill(32, 0x80);
    Bytes tlv{0x06, 0x00, 0x10, 0x00};
    Bytes value = Fill(16, 1);
    tlv.insert(tlv.end(), value.begin(), value.end());
    a.insert(a.end(), tlv.begin(), tlv.end());
    Answer(a);
    uchar head[32], out[64], tail[10];
    ushort valueLen = 0;
    ASSERT_EQ(fn.DOKAR_4A(0, 20, head, out, &valueLen, tail), 0);
    EXPECT_EQ(Last().data, (Bytes{0, 0, 20, 0}));
    EXPECT_EQ(Last().readTimeout, 5);
    EXPECT_EQ(Bytes(head, head + 32), Fill(32, 0x80));
    EXPECT_EQ(Bytes(out, out + 20), tlv);
    EXPECT_EQ(valueLen, 10);  // the TLV's 20 bytes less the 10-byte tail
    EXPECT_EQ(Bytes(tail, tail + 10), Bytes(tlv.end() - 10, tlv.end()));
}

}  // namespace
