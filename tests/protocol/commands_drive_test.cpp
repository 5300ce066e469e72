// The command set against the virtual drive on a pty: every family's commands, their decoded
// outputs compared with the scenario, and the request frames the drive logged.
#include <cstring>

#include "commands_drive.h"
#include "quillet/checksum.h"
#include "quillet/datetime.h"

using namespace cmdtest;

namespace {

std::string Trim(const char* s) {
    std::string t(s);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
    return t;
}

std::string Day(TDateTime t) {
    return quillet::FormatDateTime("yyyy-mm-dd hh:nn", t);
}

// ---- Status and identification ----------------------------------------------------------------

using StatusOnDrive = OnDrive;

TEST_F(StatusOnDrive, IdentityAndLifeState) {
    uchar phase = 0, cur = 9, data = 9, shift = 9, warnings = 0;
    TDateTime last;
    char number[17];
    ulong32 lastDoc = 0;
    ASSERT_EQ(fn().DOKAR_30(500, &phase, &cur, &data, &shift, &warnings, &last, number, &lastDoc),
              0);
    EXPECT_EQ(LastReceived().code, 0x30);
    EXPECT_TRUE(LastReceived().data.empty());
    EXPECT_EQ(phase, scenario().phase);
    EXPECT_EQ(warnings, scenario().warnings);
    EXPECT_EQ(number, scenario().number);
    EXPECT_EQ(lastDoc, 30u);

    char number31[17];
    ASSERT_EQ(fn().DOKAR_31(0, number31), 0);
    EXPECT_STREQ(number31, number);
    char number79[17];
    ASSERT_EQ(fn().DOKAR_79(number79), 0);
    EXPECT_STREQ(number79, number);

    TDateTime validTo;
    uchar left = 0, done = 0;
    ASSERT_EQ(fn().DOKAR_32(&validTo, &left, &done), 0);
    EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd", validTo), "2026-05-01");
    EXPECT_EQ(left, 27);
    EXPECT_EQ(done, 2);

    char version[17];
    uchar kind = 0;
    ASSERT_EQ(fn().DOKAR_33(version, &kind), 0);
    EXPECT_EQ(Trim(version), scenario().firmware);
    EXPECT_EQ(kind, 1);
    char soft[17];
    ASSERT_EQ(fn().GetSoftVersion(soft), 0);
    EXPECT_STREQ(soft, version);

    uchar ffdCurrent = 0, ffdDrive = 0;
    ASSERT_EQ(fn().DOKAR_3A(&ffdCurrent, &ffdDrive), 0);
    EXPECT_EQ(ffdCurrent, 2);
    EXPECT_EQ(ffdDrive, 4);

    char info[65];
    ASSERT_EQ(fn().DOKAR_3F(info), 0);
    EXPECT_EQ(Trim(info), scenario().infoText);

    char layoutVersion[17];
    uchar first = 0, layout = 0;
    ASSERT_EQ(fn().DOKAR_6C(layoutVersion, &first, &layout), 0);
    EXPECT_EQ(first, 15);
    EXPECT_EQ(layout, 209);
}

TEST_F(StatusOnDrive, CountersAndRegistrationSnapshot) {
    ulong32 doc = 0, waiting = 0;
    ASSERT_EQ(fn().DOKAR_7A(&doc, &waiting), 0);
    EXPECT_EQ(doc, 30u);
    EXPECT_EQ(waiting, 2u);

    ushort shiftNumber = 0;
    uchar shiftState = 9;
    ASSERT_EQ(fn().DOKAR_7B(&shiftNumber, &shiftState), 0);
    EXPECT_GE(shiftNumber, 1);

    TDateTime when;
    char inn[13], ofdInn[13], reg[21];
    ASSERT_EQ(fn().DOKAR_7E(&when, inn, ofdInn, reg), 0);
    const fnemu::Registration& last = scenario().registrations.back();
    EXPECT_EQ(Trim(inn), last.inn);
    EXPECT_EQ(Trim(ofdInn), last.ofdInn);
    EXPECT_EQ(Trim(reg), last.regNumber);
    EXPECT_EQ(Day(when), "2024-03-01 18:00");

    ulong32 v[4] = {};
    ASSERT_EQ(fn().DOKAR_6F(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0], 30u);
    EXPECT_EQ(v[3], 40000u);

    uchar b = 0;
    ushort w1 = 0, w2 = 0;
    ASSERT_EQ(fn().DOKAR_71(&b, &w1, &w2), 0);
    EXPECT_EQ(w2, 256);
    ASSERT_EQ(fn().DOKAR_10(&b, &w1, &w2), 0);
    EXPECT_EQ(w1, shiftNumber);
}

TEST_F(StatusOnDrive, ErrorsCountersClockAndReset) {
    uchar errors[512];
    ushort len = sizeof errors;
    ASSERT_EQ(fn().DOKAR_35(errors, &len), 0);
    EXPECT_EQ(len, scenario().lastErrors.size());
    EXPECT_EQ(Bytes(errors, errors + len), scenario().lastErrors);
    EXPECT_EQ(errors[len], 0xFF);

    uchar counters[64];
    ushort got = 0;
    ASSERT_EQ(fn().DOKAR_70(counters, &got), 0);
    EXPECT_EQ(Bytes(counters, counters + got), scenario().counters);

    TDateTime set;
    ASSERT_TRUE(quillet::TryEncodeDateTime({2024, 6, 1, 10, 20, 30}, set));
    ASSERT_EQ(fn().DOKAR_65(set), 0);
    EXPECT_EQ(LastReceived().data.size(), 4u);
    TDateTime now;
    ASSERT_EQ(fn().DOKAR_66(&now), 0);
    EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd hh:nn:ss", now), "2024-06-01 10:20:30");

    EXPECT_TRUE(fn().FNReset());
    EXPECT_EQ(LastReceived().code, 0x06);

    const Bytes block = Fill(32, 0x11);
    uchar hash[64];
    ushort hashLen = 0;
    ASSERT_EQ(fn().DOKAR_68(block.data(), hash, &hashLen), 0);
    EXPECT_EQ(LastReceived().data, block);
    EXPECT_EQ(hashLen, 32);
}

// ---- Fiscal documents -------------------------------------------------------------------------

using DocumentsOnDrive = OnDrive;

TEST_F(DocumentsOnDrive, RegistrationSummariesByFormat) {
    // Registration 1 is kept with the long answers (format 1.05), registration 2 with the short
    // ones (format 1.0).
    uchar format = 0;
    RepPtr rec;
    ASSERT_EQ(fn().DOKAR_40(1, &format, &rec, true), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{1, 0, 0, 0}));
    const Rep_01* r1 = RepAs<Rep_01>(rec.get());
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->FormatVer, 3);
    EXPECT_EQ(format, 3);
    EXPECT_EQ(r1->FP, 3735928559u);
    EXPECT_EQ(Trim(r1->INN), scenario().registrations[0].inn);
    EXPECT_EQ(Trim(r1->KKMNum), scenario().registrations[0].regNumber);
    EXPECT_EQ(Trim(r1->INNOFD), scenario().registrations[0].ofdInn);
    EXPECT_EQ(Day(r1->DateTime), "2024-03-01 08:00");

    format = 0;
    ASSERT_EQ(fn().DOKAR_40(25, &format, &rec, true), 0);
    const Rep_11* r11 = RepAs<Rep_11>(rec.get());
    ASSERT_NE(r11, nullptr);
    EXPECT_EQ(r11->FormatVer, 1);
    EXPECT_EQ(r11->Reason, 4u);
    EXPECT_EQ(r11->NalogSign, 2);
    EXPECT_STREQ(r11->INNOFD, "");
}

TEST_F(DocumentsOnDrive, ReceiptsReportsAndTheExtendedForm) {
    RepPtr rec;
    ASSERT_EQ(fn().DOKAR_40(3, nullptr, &rec, true), 0);
    const auto* receipt = RepAs<Rep_03_04_31_41>(rec.get());
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->FP, 1111u);
    EXPECT_EQ(receipt->OperType, 1);
    EXPECT_DOUBLE_EQ(receipt->Sum, 12345.67);

    ASSERT_EQ(fn().DOKAR_40(10, nullptr, &rec, true), 0);
    const auto* state = RepAs<Rep_21>(rec.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->UncnfDocCount, 6u);
    EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd", state->UncnfDocDate), "2024-02-28");

    uchar format = 0, storage = 9;
    ASSERT_EQ(fn().DOKAR_50(4, &format, &rec, &storage, true), 0);
    EXPECT_EQ(LastReceived().code, 0x50);
    EXPECT_EQ(storage, 1);
    EXPECT_EQ(format, 3);
    const auto* extended = RepAs<Rep_03_04_31_41>(rec.get());
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->DocType, 31);
    EXPECT_DOUBLE_EQ(extended->Sum, 5.0);
    EXPECT_DOUBLE_EQ(extended->Sums[0], 1.0);
    EXPECT_DOUBLE_EQ(extended->Sums[1], 2.0);
    EXPECT_DOUBLE_EQ(extended->Sums[10], 3.0);
    EXPECT_EQ(Trim(extended->Text), "Продажа");
    EXPECT_FALSE(extended->Tlv.empty());

    // A plain summary through 0x50: storage 0.
    ASSERT_EQ(fn().DOKAR_50(3, &format, &rec, &storage, true), 0);
    EXPECT_EQ(storage, 0);
    EXPECT_NE(RepAs<Rep_03_04_31_41>(rec.get()), nullptr);

    // A document the drive does not have: its answer code, the record left alone.
    EXPECT_EQ(fn().DOKAR_40(31, nullptr, &rec, true), 0x308);
    EXPECT_NE(rec, nullptr);
}

TEST_F(DocumentsOnDrive, Confirmation) {
    // Documents 3 and 4 still wait for the operator (the queue); document 2 is confirmed.
    Rep_Confirmation c{};
    EXPECT_EQ(fn().DOKAR_41(3, &c, true), 0x308);
    EXPECT_EQ(c.Present, 0);
    ASSERT_EQ(fn().DOKAR_41(2, &c, true), 0);
    EXPECT_EQ(c.Present, 1);
    EXPECT_GT(c.DateTime.Val, 0.0);
    EXPECT_FALSE(CheckBuf(c.FP, 8, 0));
}

TEST_F(DocumentsOnDrive, RegistrationReports) {
    uchar format = 0, nalog = 0, mode = 9, modeExt = 9;
    TDateTime when;
    char inn[13], kkm[21], innOfd[13] = "";
    ulong32 reason = 9, doc = 0, fp = 0;
    ASSERT_EQ(fn().DOKAR_43(1, &format, &when, inn, kkm, &nalog, &mode, &modeExt, innOfd, &reason,
                            &doc, &fp),
              0);
    EXPECT_EQ(LastReceived().data, (Bytes{1}));
    EXPECT_EQ(format, 3);
    EXPECT_EQ(Trim(innOfd), scenario().registrations[0].ofdInn);
    EXPECT_EQ(reason, 0u);
    EXPECT_EQ(doc, 1u);
    EXPECT_EQ(fp, 3735928559u);

    format = 0;
    std::strcpy(innOfd, "none");
    ASSERT_EQ(fn().DOKAR_43(2, &format, &when, inn, kkm, &nalog, &mode, &modeExt, innOfd, &reason,
                            &doc, &fp),
              0);
    EXPECT_EQ(format, 0);  // the short layout leaves the caller's format
    EXPECT_STREQ(innOfd, "none");
    EXPECT_EQ(reason, 4u);
    EXPECT_EQ(doc, 25u);

    char ofd[64];
    ASSERT_EQ(fn().DOKAR_44(1, 1017, std::span<char>(ofd)), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{1, 0xF9, 0x03}));
    EXPECT_EQ(Trim(ofd), scenario().registrations[0].ofdInn);
    char user[128];
    ASSERT_EQ(fn().DOKAR_44(2, 1048, std::span<char>(user)), 0);
    EXPECT_EQ(Trim(user), scenario().registrations[1].userName);
    uchar tlv[16];
    ushort tlvLen = 0;
    ASSERT_EQ(fn().DOKAR_44(1, 1209, std::span<uchar>(tlv), &tlvLen), 0);
    EXPECT_EQ(tlvLen, 5);
    EXPECT_EQ(tlv[4], scenario().registrations[0].ffd);
}

TEST_F(DocumentsOnDrive, WholeRegistrationTlvByTagFFFF) {
    ASSERT_EQ(fn().DOKAR_44(1, 0xFFFF), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{1, 0xFF, 0xFF}));
    Bytes all;
    uchar chunk[1024];
    ushort len = 0;
    int tlvs = 0;
    while (fn().DOKAR_47(chunk, &len) == 0) {
        all.insert(all.end(), chunk, chunk + len);
        ++tlvs;
        ASSERT_LT(tlvs, 100);
    }
    EXPECT_EQ(fn().GetMistrel(), 0x308);  // no more TLVs
    EXPECT_GT(tlvs, 3);
    EXPECT_NE(std::search(all.begin(), all.end(), scenario().registrations[0].inn.begin(),
                          scenario().registrations[0].inn.end()),
              all.end());
}

TEST_F(DocumentsOnDrive, DocumentTlvByPartsEqualsTheWholeDocument) {
    ushort type = 0, total = 0;
    ASSERT_EQ(fn().DOKAR_45(3, &type, &total), 0);
    EXPECT_EQ(type, 3);
    ASSERT_GT(total, 0);
    Bytes parts(total);
    std::size_t have = 0;
    while (have < total) {
        ushort len = static_cast<ushort>(total - have);
        ASSERT_EQ(fn().DOKAR_46(parts.data() + have, &len), 0);
        ASSERT_GT(len, 0);
        have += len;
    }
    EXPECT_EQ(have, total);

    std::vector<uchar> whole;
    ushort wholeLen = 0;
    ASSERT_EQ(fn().DOKAR_48(3, &whole, &wholeLen), 0);
    EXPECT_EQ(wholeLen, whole.size());
    // 0x48 delivers the document as one structure that holds the same fields.
    EXPECT_NE(std::search(whole.begin(), whole.end(), parts.begin(), parts.begin() + 8),
              whole.end());
}

TEST_F(DocumentsOnDrive, DocumentBlock) {
    ushort length = 0;
    ASSERT_EQ(fn().DOKAR_49(2, 6, &length), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{2, 6, 0, 0, 0}));
    ASSERT_GT(length, 0);
    Bytes block(length);
    ushort got = 0;
    ASSERT_EQ(fn().DOKAR_4A(0, length, block, &got), 0);
    EXPECT_EQ(got, length);
    ASSERT_EQ(fn().DOKAR_4B(), 0);
    // Kind 3 is not a kind: nothing goes to the drive.
    const std::size_t before = Received().size();
    fn().DOKAR_49(3, 1, &length);
    EXPECT_EQ(Received().size(), before);
}

// ---- Operator exchange and notifications ------------------------------------------------------

// Reads the oldest operator message the way the diagnostic test does, in blocks of 512 bytes.
Bytes ReadOperatorMessage(TLinkor& fn) {
    Bytes message;
    EXPECT_EQ(fn.DOKAR_21(0), 0);
    EXPECT_EQ(fn.DOKAR_24(), 0);
    EXPECT_EQ(fn.DOKAR_21(1), 0);
    ushort length = 0;
    EXPECT_EQ(fn.DOKAR_22(&length), 0);
    message.resize(length);
    for (ushort offset = 0; offset < length;) {
        const ushort block = static_cast<ushort>(std::min(512, length - offset));
        ushort got = 0;
        EXPECT_EQ(fn.DOKAR_23(offset, block, {message.data() + offset, block}, &got), 0);
        EXPECT_EQ(got, block);
        offset = static_cast<ushort>(offset + block);
    }
    EXPECT_EQ(fn.DOKAR_25(), 0);
    return message;
}

class OperatorMessageOnDrive : public OnDrive, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        fnemu::Scenario s = CommandsScenario();
        s.operatorQueue.message = Fill(GetParam(), 0x21);
        Start(s);
    }
};

TEST_P(OperatorMessageOnDrive, IsReadInBlocksOf512) {
    uchar exchange = 0, reading = 0;
    ushort count = 0;
    ulong32 first = 0;
    TDateTime firstTime;
    ASSERT_EQ(fn().DOKAR_20(&exchange, &reading, &count, &first, &firstTime), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(Day(firstTime), "2024-03-01 09:15");
    ClearLog();
    EXPECT_EQ(ReadOperatorMessage(fn()), Fill(GetParam(), 0x21));
    std::vector<Bytes> requests;
    for (const auto& c : Received()) {
        if (c.code == 0x23) requests.push_back(c.data);
    }
    const std::size_t blocks = (GetParam() + 511) / 512;
    ASSERT_EQ(requests.size(), blocks);
    const ushort lastBlock = GetParam() % 512 ? GetParam() % 512 : 512;
    EXPECT_EQ(requests.back()[2] | (requests.back()[3] << 8), lastBlock);
    EXPECT_EQ(requests.back()[0] | (requests.back()[1] << 8), (blocks - 1) * 512);
}

INSTANTIATE_TEST_SUITE_P(Commands, OperatorMessageOnDrive, ::testing::Values(1024, 1025, 7));

TEST_F(OnDrive, OperatorReceiptIsHandedOverOrRejected) {
    ReadOperatorMessage(fn());
    const Bytes receipt = Fill(30);
    uchar onError = 9, onSuccess = 9, tlv[64];
    ushort tlvLen = 0;
    ASSERT_EQ(fn().DOKAR_26(receipt.data(), 30, &onError, &onSuccess, tlv, &tlvLen), 0);
    EXPECT_EQ(LastReceived().data, receipt);
    EXPECT_EQ(onError, 0);
    EXPECT_EQ(onSuccess, 0);
    EXPECT_EQ(tlvLen, 8);  // tag 1040, the document number
    EXPECT_EQ(tlv[0] | (tlv[1] << 8), 1040);

    // Too short a receipt: the drive's code 0x20 with its detail byte reaches the caller.
    EXPECT_EQ(fn().DOKAR_26(receipt.data(), 2, &onError, &onSuccess, tlv, &tlvLen), 0x320);
    EXPECT_EQ(onError, 2);
    EXPECT_EQ(onSuccess, 0);
    EXPECT_EQ(tlvLen, 0);

    // The field form: the drive receives one record whose bytes 2-3 check it.
    const Bytes b8 = Fill(8), b10 = Fill(10), body{0x01, 0x00, 0x01, 0x00, 0x05};
    ASSERT_EQ(fn().DOKAR_26(0x4242, 1, 2, 3, 4, 5, b8.data(), 0x123456, b10.data(), 0x0708,
                            body.data(), b10.data(), 5, &onError, &onSuccess, tlv, &tlvLen),
              0);
    const Bytes sent = LastReceived().data;
    ASSERT_EQ(sent.size(), 47u);
    EXPECT_TRUE(CalcCS16_Cmd23(sent.data(), static_cast<ushort>(sent.size())));
    EXPECT_EQ(sent[4], 1);  // f2 in one byte, f3 right after it
    EXPECT_EQ(sent[5], 2);
}

TEST_F(OnDrive, NotificationQueue) {
    uchar state = 9, flag = 9;
    ushort count = 0;
    ulong32 first = 0;
    TDateTime when;
    ASSERT_EQ(fn().DOKAR_BA(&state, &count, &first, &when, &flag), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(first, 4u);
    ASSERT_EQ(fn().DOKAR_BD(), 0);
    ushort length = 0;
    ASSERT_EQ(fn().DOKAR_BB(&length), 0);
    ASSERT_GT(length, 0);
    Bytes note(length);
    ushort got = 0;
    ASSERT_EQ(fn().DOKAR_BC(0, length, note, &got), 0);
    EXPECT_EQ(got, length);
    EXPECT_EQ(LastReceived().data, (Bytes{0, 0, uchar(length & 0xFF), uchar(length >> 8)}));
    ASSERT_EQ(fn().DOKAR_BЕ(), 0);
    EXPECT_EQ(LastReceived().code, 0xBE);

    uchar header[64];
    ushort headerLen = sizeof header;
    ASSERT_EQ(fn().DOKAR_B5(header, headerLen), 0);
    EXPECT_EQ(headerLen, 24);

    const Bytes receipt = Fill(8);
    uchar out[16];
    ushort outLen = sizeof out;
    ASSERT_EQ(fn().DOKAR_B6(receipt.data(), 8, out, outLen), 0);
    EXPECT_EQ(outLen, 5);
    outLen = sizeof out;
    EXPECT_EQ(fn().DOKAR_BF(receipt.data(), 2, out, outLen), 0x320);
    EXPECT_EQ(outLen, 1);  // decoded under 0x20: the detail byte
    EXPECT_EQ(out[0], 2);
    outLen = sizeof out;
    ASSERT_EQ(fn().DOKAR_BF(receipt.data(), 8, out, outLen), 0);
    ASSERT_EQ(fn().DOKAR_BA(&state, &count, &first, &when, &flag), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(OnDrive, MarkingNotificationsDownloadAndDelete) {
    ushort countA = 0, countB = 0;
    ulong32 firstA = 0, sizeB = 0;
    ASSERT_EQ(fn().DOKAR_D3(1, &countA, &firstA, &countB, &sizeB), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{1}));
    EXPECT_EQ(countA, 2);
    EXPECT_EQ(firstA, 40u);
    EXPECT_EQ(sizeB, 1400u);

    std::vector<Bytes> notes;
    for (;;) {
        ushort length = 0;
        ulong32 number = 0;
        if (fn().DOKAR_D4(0, &length, &number) != 0) break;
        Bytes note(length);
        for (ushort offset = 0; offset < length;) {
            const ushort block = static_cast<ushort>(std::min(1024, length - offset));
            ushort got = 0;
            ASSERT_EQ(fn().DOKAR_D5(offset, block, {note.data() + offset, block}, &got), 0);
            ASSERT_EQ(got, block);
            offset = static_cast<ushort>(offset + block);
        }
        ASSERT_EQ(fn().DOKAR_D4(1, &length, &number), 0);
        notes.push_back(note);
    }
    EXPECT_EQ(fn().GetMistrel(), 0x308);
    ASSERT_EQ(notes.size(), 2u);

    ulong32 first = 0;
    ushort count = 0;
    ASSERT_EQ(fn().DOKAR_D6_Stat(&first, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, 40u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        ushort crc = 0;
        EXPECT_TRUE(CalcCS16_Cmd23(notes[i].data(), static_cast<ushort>(notes[i].size()), &crc));
        ASSERT_EQ(fn().DOKAR_D6_Del(first + ulong32(i), crc), 0);
    }
    ASSERT_EQ(fn().DOKAR_D6_Stat(&first, &count), 0);
    EXPECT_EQ(count, 0);

    uchar since[16];
    ushort sinceLen = sizeof since;
    ASSERT_EQ(fn().DOKAR_D0(TDateTime(45352.0), since, &sinceLen), 0);
    EXPECT_EQ(LastReceived().data.size(), 5u);
    EXPECT_EQ(sinceLen, 6);

    uchar receipt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ushort len = 8, firstOut = 7, textLen = 0;
    char text[128] = "";
    EXPECT_EQ(fn().DOKAR_D1(receipt, &len, &firstOut, &textLen, text), 0);
    EXPECT_EQ(firstOut, 0);
    len = 2;
    EXPECT_EQ(fn().DOKAR_D1(receipt, &len, &firstOut, &textLen, text), 32);
    EXPECT_STREQ(text, "Неверный формат ответа");
}

// ---- Service, memory and data blocks ----------------------------------------------------------

using ServiceOnDrive = OnDrive;

TEST_F(ServiceOnDrive, MemoryStatisticsInPages) {
    ulong32 p[5] = {};
    ASSERT_EQ(fn().DOKAR_GetSatrtPages(&p[0], &p[1], &p[2], &p[3], &p[4]), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{90, 0x66}));
    EXPECT_EQ(p[3], 291u);
    ulong32 lastPage = 0, freePages = 0, ofdFree = 0;
    ASSERT_EQ(fn().DOKAR_GetConstLastPage(&lastPage), 0);
    EXPECT_EQ(lastPage, 291u);
    ASSERT_EQ(fn().DOKAR_GetConstFreePages(&freePages), 0);
    EXPECT_EQ(freePages, 40000u);
    ASSERT_EQ(fn().DOKAR_GetOFDFreePages(&ofdFree), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{90, 0x02}));
    EXPECT_EQ(ofdFree, 1900u);
}

TEST_F(ServiceOnDrive, AWrongServiceByteIsRefused) {
    FNOpts o = SerialOptions();
    o.ServiceByte = 0x11;
    Start(CommandsScenario(), o);
    ulong32 lastPage = 77;
    EXPECT_EQ(fn().DOKAR_GetConstLastPage(&lastPage), 0x303);
    EXPECT_EQ(lastPage, 77u);
}

TEST_F(ServiceOnDrive, LogAreaWithTheProbeUsesTwoByteAddresses) {
    ulong32 address = 0;
    ushort kind = 9, len = 512;
    uchar buf[512];
    ASSERT_EQ(fn().DOKAR_6D(&address, &kind, buf, &len), 0);
    const auto all = Received();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].code, 0x64);
    EXPECT_EQ(LastReceived().code, 0x6D);
    EXPECT_TRUE(LastReceived().data.empty());
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(address, 837u);
    EXPECT_EQ(Bytes(buf, buf + len), scenario().logArea.bytes);
    EXPECT_EQ(buf[len], 0xFF);

    address = 837;
    ASSERT_EQ(fn().DOKAR_6D(&address, &kind, buf, &len), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{0x45, 0x03}));
}

TEST_F(ServiceOnDrive, LogAreaWithoutTheProbeUsesFourByteAddresses) {
    fnemu::Scenario s = CommandsScenario();
    s.startPagesProbe = false;
    Start(s);
    ulong32 address = 837;
    ushort kind = 9, len = 64;
    uchar buf[64];
    ASSERT_EQ(fn().DOKAR_6D(&address, &kind, buf, &len), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(LastReceived().data, (Bytes{0x45, 0x03, 0, 0}));
    EXPECT_EQ(address, 837u);
    EXPECT_EQ(len, scenario().logArea.bytes.size());
}

TEST_F(ServiceOnDrive, SaveAreaAndMemoryPages) {
    ulong32 address = 0;
    ushort len = 512;
    uchar buf[1024];
    ASSERT_EQ(fn().DOKAR_6E(&address, buf, &len), 0);
    EXPECT_TRUE(LastReceived().data.empty());
    EXPECT_EQ(address, 4096u);
    EXPECT_EQ(Bytes(buf, buf + len), scenario().saveArea.bytes);

    ASSERT_EQ(fn().DOKAR_A6(buf, 1024, 2), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{2, 0, 0, 0}));
    uchar page[256];
    ASSERT_EQ(fn().DOKAR_63(page, 256, 2), 0);
    EXPECT_EQ(Bytes(page, page + 256), Bytes(buf, buf + 256));
    ASSERT_EQ(fn().DOKAR_83(page, 256, 3), 0);
    EXPECT_EQ(Bytes(page, page + 256), Bytes(buf + 256, buf + 512));
}

TEST_F(ServiceOnDrive, BlockTransferAndModes) {
    const Bytes& stored = scenario().blocks.front().second;
    ushort total = 0;
    ASSERT_EQ(fn().DOKAR_54(2000, 0, 0, nullptr, &total), 0);
    EXPECT_EQ(total, stored.size());
    Bytes read(total);
    for (ushort offset = 0; offset < total;) {
        ushort len = static_cast<ushort>(std::min(10, total - offset));
        ASSERT_EQ(fn().DOKAR_54(2000, 1, offset, read.data() + offset, &len), 0);
        offset = static_cast<ushort>(offset + len);
    }
    EXPECT_EQ(read, stored);
    ASSERT_EQ(fn().DOKAR_54(2000, 2, 0, nullptr, nullptr), 0);
    const std::size_t before = Received().size();
    EXPECT_EQ(fn().DOKAR_54(2000, 4, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Received().size(), before);

    uchar out = 9;
    ASSERT_EQ(fn().DOKAR_69(1, &out), 0);
    EXPECT_EQ(out, 1);
    ASSERT_EQ(fn().DOKAR_60(25, &out), 0);
    EXPECT_EQ(out, 0);
    uchar key[16];
    ASSERT_EQ(fn().DOKAR_67(key), 0);
    EXPECT_FALSE(CheckBuf(key, 16, 0));
    uchar rest[16];
    ushort restLen = 0;
    ASSERT_EQ(fn().DOKAR_6A(1, &out, rest, &restLen), 0);
    EXPECT_EQ(restLen, 6);
    ASSERT_EQ(fn().DOKAR_51(0, &out), 0);
    const uchar data[4] = {1, 2, 3, 4};
    ASSERT_EQ(fn().DOKAR_52(0, 0, nullptr, 0), 0);
    ASSERT_EQ(fn().DOKAR_52(0, 1, data, 4), 0);
    EXPECT_EQ(LastReceived().data, (Bytes{1, 1, 2, 3, 4}));
    const uchar k8[8] = {};
    ASSERT_EQ(fn().DOKAR_56(0, k8, k8), 0);
    EXPECT_EQ(LastReceived().data.size(), 16u);
}

}  // namespace
