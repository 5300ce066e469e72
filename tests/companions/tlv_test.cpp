// TLV records of TDokar: forming documents, rendering them as text, the tag dictionary and its
// data file, and rebuilding records from older drives' TLV.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dokar/TDokar.h"
#include "dokar/tlv_dictionary.h"
#include "dokar/tlv_format.h"
#include "dokar/tlv_records.h"
#include "dokar/tlv_render.h"
#include "tlv_build.h"

namespace {

// Sixteen digits, the full width of the field: tag 1041 must show them in every document below
// that prints it, and the archive header test compares exactly 16 characters.
constexpr char kFn[] = "9999078900012345";
constexpr ulong32 kDocTime = 1797416100;      // 16.12.2026 10:15
// 65 seconds after the document and not on a whole minute, so the line of the confirmation must
// show its seconds (10:16:05), while the document's own line ends at the minutes.
constexpr ulong32 kConfirmTime = 1797416165;  // 16.12.2026 10:16:05

// Googletest builds a new fixture for each test, so no test sees bytes left by another. The
// forming methods write into out and outLen, and RenderOut reads the same pair back as text.
class Tlv : public ::testing::Test {
protected:
    TDokar dokar{nullptr, "", "FNProtocol", nullptr, true, 0x04E40409};
    // Round brackets matter here: they give a buffer of kMaxDocumentRecord zero bytes, whereas
    // braces around the number would be read as a list of elements. The record is the first outLen
    // bytes of the buffer, not the whole of it.
    std::vector<uchar> out = std::vector<uchar>(dokar::kMaxDocumentRecord);
    ushort outLen = 0;

    std::string Render(const std::vector<uchar>& bytes) {
        return Render(bytes.data(), bytes.size());
    }
    // The result of ParseTLV is dropped on purpose: broken input still yields lines, and these are
    // what the callers compare. Tests that need the result call ParseTLV themselves. Each line
    // gets a newline here, so expected texts end in one.
    std::string Render(const uchar* data, std::size_t size) {
        std::vector<std::string> lines;
        dokar.ParseTLV(data, size, nullptr, &lines);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return text;
    }
    // Shows the last record formed, so call it only after a forming method has succeeded. Within
    // one test a second call overwrites the first record.
    std::string RenderOut() { return Render(out.data(), outLen); }
};

// Fills a confirmation with values that can be told apart. FP counts 1 to 18, which must come out
// as 01 to 12 in hex, so a lost, repeated or swapped byte shows in the text.
Rep_Confirmation Confirmation() {
    Rep_Confirmation c{};
    c.Present = 1;
    std::snprintf(c.OfdInn, sizeof c.OfdInn, "7704211201");
    c.DateTime = dokar::FromUnixSeconds(kConfirmTime);
    for (int i = 0; i < 18; ++i) c.FP[i] = uchar(i + 1);
    return c;
}

// The whole text is compared, so the order of the fields, their indentation and the absence of any
// further line are all part of what is checked. The confirmation must appear inside the receipt,
// as structure 7 with its own fields one level deeper.
TEST_F(Tlv, ReceiptWithConfirmationRendersAsGoldenText) {
    RepPtr rep = MakeRep<Rep_03_04_31_41>(3);
    auto* r = RepAs<Rep_03_04_31_41>(rep.get());
    r->DocNum = 125;
    // Above 2147483647, so the sign survives only if it is handled as an unsigned 32-bit number
    // all the way to the text.
    r->FP = 3418563210u;
    r->DateTime = dokar::FromUnixSeconds(kDocTime);
    r->OperType = 1;
    r->Sum = 1234.56;
    Rep_Confirmation c = Confirmation();
    // The 2 after the confirmation is the format version and comes out as "1.05 (2)" in tag 1209.
    // The 3 after the record is the document type and has to match the type the record was made
    // with.
    ASSERT_TRUE(dokar.MakeTLV_new(false, kFn, &c, 2, rep.get(), 0, 3, nullptr, 0, out, &outLen));
    EXPECT_EQ(RenderOut(),
              "[3] Кассовый чек\n"
              "  [1040] Номер ФД: 125\n"
              "  [1012] Дата, время: 16.12.2026 10:15\n"
              "  [1041] Номер ФН: 9999078900012345\n"
              "  [1077] ФПД: 3418563210\n"
              "  [1209] Номер версии ФФД: 1.05 (2)\n"
              "  [1054] Признак расчета: Приход (1)\n"
              "  [1020] Сумма расчета, указанного в чеке (БСО): 1234.56\n"
              "  [7] Подтверждение оператора\n"
              "    [1017] ИНН ОФД: 7704211201\n"
              "    [1012] Дата, время: 16.12.2026 10:16:05\n"
              "    [1078] ФПО: 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12\n");
    // Framing: outer tag 3, length = the rest.
    EXPECT_EQ(dokar::LoadLE16(out.data()), 3);
    // A record opens with two bytes of tag and two of length, low byte first. The length leaves
    // out these four bytes, hence the + 4 to reach outLen.
    EXPECT_EQ(dokar::LoadLE16(out.data() + 2) + 4u, outLen);
}

// The confirmation is passed just as for the receipt, but the first argument is true, and
// structure 7 must then be missing. Version 0 likewise gives no tag 1209 and the unset date no tag
// 1012, while a zero fiscal sign is still printed.
TEST_F(Tlv, AutonomousDocumentCarriesNoConfirmation) {
    RepPtr rep = MakeRep<Rep_02_05>(2);
    RepAs<Rep_02_05>(rep.get())->SessNum = 17;
    rep->DocNum = 9;
    Rep_Confirmation c = Confirmation();
    ASSERT_TRUE(dokar.MakeTLV_new(true, kFn, &c, 0, rep.get(), 0, 2, nullptr, 0, out, &outLen));
    EXPECT_EQ(RenderOut(),
              "[2] Отчет об открытии смены\n"
              "  [1040] Номер ФД: 9\n"
              "  [1041] Номер ФН: 9999078900012345\n"
              "  [1077] ФПД: 0\n"
              "  [1038] Номер смены: 17\n");
}

// Forms a record, checks its text, then feeds the bytes back to MakeTLV_REG105. A field that the
// writer and the rebuilding code treat differently fails in the second half, even when the text
// looks right.
TEST_F(Tlv, ReregistrationRoundTripsThroughRebuild) {
    RepPtr rep = MakeRep<Rep_11>(11);
    auto* r = RepAs<Rep_11>(rep.get());
    r->DocNum = 40;
    r->FormatVer = 3;
    std::snprintf(r->INN, sizeof r->INN, "770123456789");
    std::snprintf(r->KKMNum, sizeof r->KKMNum, "0000000001012345");
    std::snprintf(r->INNOFD, sizeof r->INNOFD, "7704211201");
    r->NalogSign = 0x05;
    // One byte holds several flags, and each becomes a tag of its own: 0x22 is 0x20 + 0x02, so the
    // text must say yes for 1002 and no for 1001, whose flag is not set.
    r->Mode = 0x22;     // autonomous, Internet only
    r->ModeExt = 0x01;  // excise goods
    // 0x404 is 1024 + 4, that is bits 10 and 2. Tag 1205 must therefore name two reasons, lowest
    // bit first, and end with the whole number, 1028.
    r->Reason = 0x00000404;
    ASSERT_TRUE(
        dokar.MakeTLV_new(false, kFn, nullptr, 3, rep.get(), 0, 11, nullptr, 0, out, &outLen));
    std::string text = RenderOut();
    EXPECT_NE(text.find("[11] Отчет об изменении параметров регистрации\n"), std::string::npos);
    EXPECT_NE(text.find("  [1018] ИНН пользователя: 770123456789\n"), std::string::npos);
    EXPECT_NE(text.find("  [1002] Признак автономного режима: да (1)\n"), std::string::npos);
    EXPECT_NE(text.find("  [1001] Признак автоматического режима: нет (0)\n"), std::string::npos);
    EXPECT_NE(text.find("  [1207] Признак торговли подакцизными товарами: да (1)\n"),
              std::string::npos);
    EXPECT_NE(text.find("  [1205] Коды причин изменения сведений о ККТ: Изменение наименования "
                        "пользователя ККТ, Перевод ККТ из неавтоматического режима в "
                        "автоматический (1028)\n"),
              std::string::npos);

    // The record's own TLV rebuilds the same record.
    RepPtr old = MakeRep<Rep_11>(11);
    // The new record holds nothing but its type and this number. Whatever else is found in it
    // after the call must have come from the TLV or from the arguments.
    old->DocNum = 40;
    ASSERT_TRUE(dokar.MakeTLV_REG105(1, 11, old, kFn, out.data(), outLen));
    // Take the pointer only after the call: MakeTLV_REG105 is given the owning RepPtr itself, so a
    // pointer fetched before it might no longer be the current record.
    const auto* back = RepAs<Rep_11>(old.get());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->INN, "770123456789");
    EXPECT_STREQ(back->KKMNum, "0000000001012345");
    EXPECT_STREQ(back->INNOFD, "7704211201");
    EXPECT_EQ(back->NalogSign, 0x05);
    EXPECT_EQ(back->Mode, 0x22);
    EXPECT_EQ(back->ModeExt, 0x01);
    EXPECT_EQ(back->Reason, 0x404u);
    EXPECT_EQ(back->FormatVer, 3);
    EXPECT_EQ(back->DocNum, 40u);
}

// A TLV may be well formed and still be useless for a rebuild. This one reads without error, but
// has none of the fields that a registration record is made from.
TEST_F(Tlv, RebuildRefusesTlvWithoutRegistrationFields) {
    const uchar tlv[] = {0x28, 0x04, 0x01, 0x00, 0x07};  // 1064 only
    RepPtr rec = MakeRep<Rep_01>(1);
    RepHeader* before = rec.get();
    EXPECT_FALSE(dokar.MakeTLV_REG105(1, 1, rec, kFn, tlv, sizeof tlv));
    // A refusal must not cost the caller the record: rec still owns the same object as before the
    // call.
    EXPECT_EQ(rec.get(), before);
    EXPECT_FALSE(dokar.MakeTLV_REG105(1, 2, rec, kFn, tlv, sizeof tlv));
}

TEST_F(Tlv, ClosureTakesInnAndRegisterNumberFromTlv) {
    // 1018 "770123456789", 1037 "42", inside document 6.
    std::vector<uchar> inner = {0xFA, 0x03, 12,  0,   '7', '7',  '0',  '1', '2', '3', '4',
                                '5',  '6',  '7', '8', '9', 0x0D, 0x04, 2,   0,   '4', '2'};
    // The length is written as one byte with a zero above it, which is right only while inner
    // stays below 256 bytes; here it is 22.
    std::vector<uchar> tlv = {6, 0, uchar(inner.size()), 0};
    tlv.insert(tlv.end(), inner.begin(), inner.end());
    RepPtr rec = MakeRep<Rep_06>(6);
    ASSERT_TRUE(dokar.MakeTLV_CLOSE(tlv.data(), ushort(tlv.size()), rec.get()));
    // Both values lie inside structure 6, so MakeTLV_CLOSE has to go down into the document to
    // find them. The text in the TLV has no closing NUL, yet the fields must end up as proper C
    // strings.
    EXPECT_STREQ(RepAs<Rep_06>(rec.get())->INN, "770123456789");
    EXPECT_STREQ(RepAs<Rep_06>(rec.get())->KKMNum, "42");
    // The same bytes must be refused for a record of another type, since Rep_02_05 is not the
    // structure that the values would be stored in.
    RepPtr wrong = MakeRep<Rep_02_05>(2);
    EXPECT_FALSE(dokar.MakeTLV_CLOSE(tlv.data(), ushort(tlv.size()), wrong.get()));
}

TEST_F(Tlv, UnconfirmedDocumentsReport) {
    RepPtr rep = MakeRep<Rep_21>(21);
    auto* r = RepAs<Rep_21>(rep.get());
    r->UncnfDocCount = 3;
    // Exactly midnight: the text must still give the time as 00:00 and not shorten the value to a
    // date.
    r->UncnfDocDate = dokar::FromUnixSeconds(1796083200);  // 01.12.2026
    ASSERT_TRUE(
        dokar.MakeTLV_new(false, kFn, nullptr, 0, rep.get(), 0, 21, nullptr, 0, out, &outLen));
    std::string text = RenderOut();
    EXPECT_NE(text.find("  [1097] Количество непереданных ФД: 3\n"), std::string::npos);
    EXPECT_NE(text.find("  [1098] Дата первого из непереданных ФД: 01.12.2026 00:00\n"),
              std::string::npos);
}

// Document type 7, as the document commands deliver it, has a record like every other type.
TEST_F(Tlv, OperatorConfirmationDocumentIsFormed) {
    // Number 7 is also the tag of the confirmation nested in a receipt. Here it is the outermost
    // document, with the common fields first and its own fields, 1018 and 1037, after them.
    RepPtr rep = MakeRep<Rep_07>(7);
    auto* r = RepAs<Rep_07>(rep.get());
    r->DocNum = 77;
    r->FP = 3991633954u;
    std::snprintf(r->INN, sizeof r->INN, "770123456789");
    std::snprintf(r->KKMNum, sizeof r->KKMNum, "0000000001012345");
    ASSERT_TRUE(
        dokar.MakeTLV_new(false, kFn, nullptr, 2, rep.get(), 0, 7, nullptr, 0, out, &outLen));
    EXPECT_EQ(RenderOut(),
              "[7] Подтверждение оператора\n"
              "  [1040] Номер ФД: 77\n"
              "  [1041] Номер ФН: 9999078900012345\n"
              "  [1077] ФПД: 3991633954\n"
              "  [1209] Номер версии ФФД: 1.05 (2)\n"
              "  [1018] ИНН пользователя: 770123456789\n"
              "  [1037] Регистрационный номер ККТ: 0000000001012345\n");
}

TEST_F(Tlv, RecordsThatCannotBeFormedAreRefused) {
    // Rep_02_05 serves document types 2 and 5, so the type is a value given to MakeRep and cannot
    // be told from the structure. Asking for type 3 must fail although the record itself is in
    // order.
    RepPtr shift = MakeRep<Rep_02_05>(5);
    // The type asked for must be the record's.
    EXPECT_FALSE(
        dokar.MakeTLV_new(false, kFn, nullptr, 0, shift.get(), 0, 3, nullptr, 0, out, &outLen));
    // An output that is too small.
    std::vector<uchar> small(10);
    // Ten bytes leave six after the header of the document, while the drive number alone takes 4 +
    // 16 = 20. The call has to notice this and give up without writing past the end.
    EXPECT_FALSE(
        dokar.MakeTLV_new(false, kFn, nullptr, 0, shift.get(), 0, 5, nullptr, 0, small, &outLen));
    // The length is 0 after the refusals, so a caller that goes by outLen finds no half-written
    // record.
    EXPECT_EQ(outLen, 0);
}

TEST_F(Tlv, ExtendedReceiptKeepsDriveTlvAndFurtherTotals) {
    RepPtr rep = MakeRep<Rep_03_04_31_41>(31);
    auto* r = RepAs<Rep_03_04_31_41>(rep.get());
    r->FormatVer = 3;
    r->Sum = 10.0;
    // The total at index 1 must come out as tag 1081, so the order of the Sums array decides which
    // tag each total gets.
    r->Sums[1] = 10.0;  // cashless
    std::snprintf(r->Text, sizeof r->Text, "Возврат");
    // A0 0F is 0x0FA0 = 4000. The field must reach the output unchanged as one more field of the
    // document, and with no kind known for it the text shows hex, even though ABC is printable.
    r->Tlv = {0xA0, 0x0F, 3, 0, 'A', 'B', 'C'};  // tag 4000, not in the dictionary
    ASSERT_TRUE(
        dokar.MakeTLV_new(false, kFn, nullptr, 3, rep.get(), 1, 31, nullptr, 0, out, &outLen));
    std::string text = RenderOut();
    EXPECT_NE(text.find("[31] Кассовый чек коррекции\n"), std::string::npos);
    EXPECT_NE(text.find("  [1081] Сумма по чеку (БСО) безналичными: 10.00\n"), std::string::npos);
    EXPECT_NE(text.find("  [65283] Текст документа: Возврат\n"), std::string::npos);
    EXPECT_NE(text.find("  [4000] Неизвестный тег: 41 42 43\n"), std::string::npos);
}

// The same argument is handled in two ways. Bytes that read as whole TLV records join the document
// as fields; other bytes are wrapped in tag 65282, so that they are still shown.
TEST_F(Tlv, ExtraBytesAreKeptAsTlvOrAsDriveData) {
    RepPtr rep = MakeRep<Rep_06>(6);
    const uchar tlv[] = {0xA1, 0x0F, 1, 0, 1};  // tag 4001, not in the dictionary
    ASSERT_TRUE(
        dokar.MakeTLV_new(false, kFn, nullptr, 0, rep.get(), 0, 6, tlv, sizeof tlv, out, &outLen));
    EXPECT_NE(RenderOut().find("  [4001] Неизвестный тег: 01\n"), std::string::npos);
    // Three bytes cannot even hold the four-byte header of a record, so they must take the second
    // way.
    const uchar raw[] = {1, 2, 3};  // not TLV
    ASSERT_TRUE(
        dokar.MakeTLV_new(false, kFn, nullptr, 0, rep.get(), 0, 6, raw, sizeof raw, out, &outLen));
    EXPECT_NE(RenderOut().find("  [65282] Данные ФН без расшифровки: 01 02 03\n"),
              std::string::npos);
}

TEST_F(Tlv, ErrorRecordCarriesTheMessageWithinTheLimit) {
    // An error record stands alone, with no document around it, so its line has no indentation.
    // The message goes in and comes back with its Cyrillic letters intact.
    ASSERT_TRUE(dokar.MakeErrTLV("Ошибка. Не найден док.-17", out, &outLen));
    EXPECT_EQ(RenderOut(), "[65281] Ошибка формирования документа: Ошибка. Не найден док.-17\n");
    // An overlong message is no reason to fail: the call still succeeds, and the record comes out
    // at exactly kMaxDocumentRecord, which a buffer of that size can hold.
    std::string longMessage(5000, 'x');
    ASSERT_TRUE(dokar.MakeErrTLV(longMessage, out, &outLen));
    EXPECT_EQ(outLen, dokar::kMaxDocumentRecord);
}

TEST_F(Tlv, NotificationRecordKeepsTheBytes) {
    const uchar data[] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(dokar.MakeKmOutTLV(kFn, false, data, sizeof data, out, &outLen));
    // Four bytes of tag and length plus the five data bytes. With the second argument false the
    // data is only wrapped in kTagNotification, not interpreted; with true the same method lays
    // out a header instead.
    ASSERT_EQ(outLen, 9);
    EXPECT_EQ(dokar::LoadLE16(out.data()), dokar::kTagNotification);
    EXPECT_EQ(std::vector<uchar>(out.begin() + 4, out.begin() + 9),
              std::vector<uchar>(std::begin(data), std::end(data)));
}

// With a header record and type 0, MakeTLV_new writes a fixed layout with no tags or lengths. That
// is why this test checks offsets from ArchiveLayout and does not render the output.
TEST_F(Tlv, ArchiveHeaderLayout) {
    dokar::ArcHeaderRec rec{};
    rec.FormatVersion = 4;
    // 60 letters and the extension make 64 characters for a field of 53, so the text must be cut:
    // the extension is lost, and 53 letters n remain.
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, std::string(60, 'n') + ".fnc");
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "Таврель 0.1");
    dokar::FillHeaderText(rec.RegNumber, sizeof rec.RegNumber, 20, "0000000001012345");
    rec.Shifts = 12;
    rec.Count = 300;
    rec.Crc = 0xDEADBEEF;  // never copied: the writer fills the CRC
    ASSERT_TRUE(dokar.MakeTLV_new(false, kFn, nullptr, 0, &rec, 0, 0, nullptr, 0, out, &outLen));
    ASSERT_EQ(outLen, dokar::ArchiveLayout::kSize);
    using L = dokar::ArchiveLayout;
    EXPECT_EQ(std::string(out.begin(), out.begin() + 53), std::string(53, 'n'));
    // The text is given in UTF-8, two bytes for this letter, but must be stored as a single byte.
    // The last of the 256 positions, checked next, must hold the space used as padding.
    EXPECT_EQ(out[L::kAppText], 0x92);  // 'Т' in code page 866
    EXPECT_EQ(out[L::kAppText + 255], ' ');
    // The number comes from the kFn argument; nothing in this test puts it into rec.
    EXPECT_EQ(std::string(out.begin() + L::kFnNumber, out.begin() + L::kFnNumber + 16), kFn);
    EXPECT_EQ(out[L::kFormatVersion], 4);
    EXPECT_EQ(dokar::LoadLE32(&out[L::kShifts]), 12u);
    EXPECT_EQ(dokar::LoadLE32(&out[L::kCount]), 300u);
    EXPECT_EQ(dokar::LoadLE32(&out[L::kCrc]), 0u);
}

TEST_F(Tlv, NotificationHeaderLayout) {
    dokar::McHeaderRec rec{};
    rec.FormatVersion = 4;
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, "mc.bin");
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "app");
    rec.First = 5;
    rec.End = 8;
    rec.Count = 3;
    // The header travels as plain bytes with its size, and the flag true says how to read them, so
    // the bytes must be a complete McHeaderRec.
    ASSERT_TRUE(dokar.MakeKmOutTLV(kFn, true, reinterpret_cast<const uchar*>(&rec), sizeof rec, out,
                                   &outLen));
    using L = dokar::NotificationLayout;
    ASSERT_EQ(outLen, L::kSize);
    EXPECT_EQ(out[52], ' ');                                          // padded to 53 characters …
    // The name takes 6 positions and spaces fill up to position 52. The 13 bytes from 53 to 65
    // stay zero, so padding that runs on past the 53 characters is caught here.
    for (std::size_t i = 53; i < 66; ++i) EXPECT_EQ(out[i], 0) << i;  // … then NULs
    // First, End and Count have three different values, so two offsets swapped in the layout
    // cannot go unnoticed.
    EXPECT_EQ(dokar::LoadLE32(&out[L::kFirst]), 5u);
    EXPECT_EQ(dokar::LoadLE32(&out[L::kEnd]), 8u);
    EXPECT_EQ(dokar::LoadLE32(&out[L::kCount]), 3u);
}

// ---- Rendering of foreign and broken input --------------------------------------------------

TEST_F(Tlv, NestedStructuresAndUnknownTags) {
    // 1059 { 1030 "Хлеб", 1079 5000 kopecks, 4321 unknown }
    const uchar name[] = {0x95, 0xAB, 0xA5, 0xA1};  // "Хлеб" in code page 866
    std::vector<uchar> inner = {0x06, 0x04, 4, 0};
    inner.insert(inner.end(), std::begin(name), std::end(name));
    // 37 04 is 1079, and its bytes 88 13 are 0x1388 = 5000 kopecks, shown as 50.00. E1 10 is 4321,
    // unknown to the dictionary, so its two bytes appear as hex without spoiling the fields around
    // it.
    inner.insert(inner.end(), {0x37, 0x04, 2, 0, 0x88, 0x13, 0xE1, 0x10, 2, 0, 0xAB, 0xCD});
    std::vector<uchar> rec = {0x23, 0x04, uchar(inner.size()), 0};
    rec.insert(rec.end(), inner.begin(), inner.end());
    EXPECT_EQ(Render(rec),
              "[1059] Предмет расчета\n"
              "  [1030] Наименование предмета расчета: Хлеб\n"
              "  [1079] Цена за единицу предмета расчета с учетом скидок и наценок: 50.00\n"
              "  [4321] Неизвестный тег: AB CD\n");
}

TEST_F(Tlv, TruncatedRecordIsShownAndReported) {
    const uchar rec[] = {0x10, 0x04, 4, 0, 0x7D, 0x00};  // 1040 declares 4 bytes, 2 present
    std::vector<std::string> lines;
    EXPECT_FALSE(dokar.ParseTLV(rec, sizeof rec, nullptr, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[1040] Номер ФД: запись обрезана — объявлена длина 4, в наличии 2 байт: 7D 00");
    // Two bytes are less than a header. They would read as tag 1040, but without a length the
    // reader must not name a field and reports the remains as a fragment.
    const uchar fragment[] = {0x10, 0x04};
    lines.clear();
    EXPECT_FALSE(dokar.ParseTLV(fragment, sizeof fragment, nullptr, &lines));
    EXPECT_EQ(lines.at(0), "Обрывок записи (2 байт): 10 04");
}

TEST_F(Tlv, BrokenInnerStructureStillShowsItsSiblings) {
    // 3 { 1059 { 1040 claims 9 bytes of 1 }, 1038 = 7 }
    const uchar rec[] = {3, 0, 17,   0,    0x23, 0x04, 5, 0, 0x10, 0x04, 9,
                         0, 1, 0x0E, 0x04, 4,    0,    7, 0, 0,    0};
    std::string text = Render(rec, sizeof rec);
    EXPECT_NE(text.find("    [1040] Номер ФД: запись обрезана"), std::string::npos);
    EXPECT_NE(text.find("  [1038] Номер смены: 7\n"), std::string::npos);
}

TEST_F(Tlv, ArbitraryBytesNeverReadPastTheRecord) {
    // Nested tags (documents, 1059, 1068) and every kind of value with random lengths and
    // values: every path of the reader.
    std::mt19937 random(12345);
    const ushort tags[] = {1,    3,    7,    1059, 1068, 1012, 1020, 1023, 1040,
                           1041, 1054, 1062, 1078, 1162, 1187, 1205, 4321};
    for (int round = 0; round < 2000; ++round) {
        std::vector<uchar> bytes(random() % 64);
        for (auto& b : bytes) b = uchar(random());
        // Headers are laid over the random bytes at steps of 1 to 8, so they may overlap. Lengths
        // go up to 69 while a record has at most 63 bytes, so many fields claim more than there
        // is.
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 1 + random() % 8) {
            dokar::StoreLE16(&bytes[at], tags[random() % std::size(tags)]);
            dokar::StoreLE16(&bytes[at + 2], ushort(random() % 70));
        }
        // An exact-size heap copy, so that a sanitizer sees any read past the end.
        std::unique_ptr<uchar[]> exact(new uchar[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        // The text itself is not compared: what counts is that reading ends without a fault for
        // each record, the empty one included.
        Render(exact.get(), bytes.size());
    }
}

TEST(TlvValue, KindsRenderAsReadersExpect) {
    using dokar::RenderTlvValue;
    using dokar::TagKind;
    const uchar zero[] = {0};
    const uchar big[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uchar kop[] = {0x05, 0x00};
    const uchar text[] = {'A', 'B', ' ', ' ', 0x01};
    EXPECT_EQ(RenderTlvValue(TagKind::Integer, zero), "0");
    // Nine bytes are more than a 64-bit number holds, so the value is shown as hex instead of
    // being cut.
    EXPECT_EQ(RenderTlvValue(TagKind::Integer, big), "01 02 03 04 05 06 07 08 09");
    EXPECT_EQ(RenderTlvValue(TagKind::Amount, kop), "0.05");
    // The span stops before the byte 01, leaving two letters and two spaces; padding at the end is
    // dropped from the text.
    EXPECT_EQ(RenderTlvValue(TagKind::Text, std::span(text, 4)), "AB");
    // One control character makes the whole value hex, and then the spaces are shown too, so no
    // byte is hidden.
    EXPECT_EQ(RenderTlvValue(TagKind::Text, text), "41 42 20 20 01");  // not text: hex
    // Two bytes are no date, so the kind from the dictionary gives way to hex instead of an
    // invented time.
    EXPECT_EQ(RenderTlvValue(TagKind::DateTime, kop), "05 00");
    EXPECT_EQ(RenderTlvValue(TagKind::Bytes, {}), "(пусто)");
}

// The drive's own TLV keeps the fiscal sign in six bytes, big-endian in the last four; our
// records keep it in four, little-endian. Both read as the same number, with either dictionary.
TEST(TlvValue, FiscalSignReadsTheSameInEitherForm) {
    // The last four bytes, high byte first, are 0xEDEB8022 = 3991633954. The next array holds the
    // same four in reverse order, so the reader has to choose the byte order by the length; three
    // bytes fit neither form and stay hex.
    const uchar drive[] = {0x00, 0x00, 0xED, 0xEB, 0x80, 0x22};  // 3991633954
    const uchar ours[] = {0x22, 0x80, 0xEB, 0xED};
    const uchar odd[] = {1, 2, 3};
    EXPECT_EQ(dokar::RenderTlvValue(dokar::TagKind::FiscalSign, drive), "3991633954");
    EXPECT_EQ(dokar::RenderTlvValue(dokar::TagKind::FiscalSign, ours), "3991633954");
    EXPECT_EQ(dokar::RenderTlvValue(dokar::TagKind::FiscalSign, odd), "01 02 03");
    // Tag 1077 (35 04) twice in one record, first with length 6, then with length 4; both lines of
    // the text must be the same.
    const std::vector<uchar> record = {0x35, 0x04, 6,    0, 0x00, 0x00, 0xED, 0xEB, 0x80,
                                       0x22, 0x35, 0x04, 4, 0,    0x22, 0x80, 0xEB, 0xED};
    const std::string data =
        std::string(TAVREL_SOURCE_DIR) + "/companions/dokar/data/FN_install.xml";
    for (const dokar::TagDictionary* dictionary :
         {&dokar::TagDictionaryFor(""), &dokar::TagDictionaryFor(data)}) {
        std::string text;
        EXPECT_TRUE(dokar::RenderTlv(record, *dictionary, text));
        EXPECT_EQ(text, "[1077] ФПД: 3991633954\n[1077] ФПД: 3991633954\n");
    }
}

// A record of structures nested thousands deep: the indentation alone once made it hundreds of
// megabytes of text. Levels past the limit are shown as bytes, and the text comes in pieces.
TEST(TlvNesting, DeepStructuresAreBoundedAndStreamed) {
    std::vector<uchar> record;
    // Each round wraps what exists in one more header of 4 bytes, from the inside out. After 16000
    // rounds the record has 64000 bytes and the outermost length is 63996, which still fits the
    // two-byte length field.
    for (int level = 0; level < 16000; ++level) {
        std::vector<uchar> outer = {1, 0, 0, 0};  // tag 1, a nested structure
        dokar::StoreLE16(&outer[2], ushort(record.size()));
        outer.insert(outer.end(), record.begin(), record.end());
        record = std::move(outer);
    }
    ASSERT_LE(record.size(), 0xFFFFu + 4);
    const dokar::TagDictionary dictionary;
    std::size_t total = 0, largest = 0, pieces = 0;
    std::string first;
    // Besides counting, the sink checks that each piece ends with a newline, so lines are not
    // split between pieces. The first piece is copied into a string, since a view need not outlive
    // the call.
    const dokar::TextSink sink = [&](std::string_view piece) {
        if (pieces++ == 0) first = piece;
        total += piece.size();
        largest = std::max(largest, piece.size());
        EXPECT_EQ(piece.back(), '\n');
    };
    EXPECT_TRUE(dokar::RenderTlv(record, dictionary, sink));
    // The fields down to the limit, then the rest of the record as hex (3 characters a byte).
    EXPECT_LT(total, 4 * record.size());
    // The outer levels are longer than a registration report may be: shown, and marked.
    EXPECT_TRUE(
        first.starts_with("[1] Отчет о регистрации (!) длина 63996 байт больше "
                          "допустимой 6144\n  [1] Отчет о регистрации (!) длина 63992"))
        << first.substr(0, 200);
    // The outermost level has no indentation, so the line at level kMaxTlvDepth is indented by one
    // step less than the limit. This level is still named, but its content appears as bytes,
    // starting with the 01 00 of the next header.
    const std::string note = std::string(2 * (dokar::kMaxTlvDepth - 1), ' ') +
                             "[1] Отчет о регистрации: вложенность глубже 16 уровней, байты: 01 00";
    std::string whole;
    dokar::RenderTlv(record, dictionary, whole);
    EXPECT_NE(whole.find(note), std::string::npos);
    // The overload that fills a string must give the same amount of text as the pieces of the sink
    // together.
    EXPECT_EQ(whole.size(), total);

    // A record of many short lines reaches the sink in pieces, not all at once.
    std::vector<uchar> flat;
    // Each record gives a line of at least 26 bytes, together over 200,000. With pieces below 32
    // KB that takes at least seven, so a renderer that gathers everything first fails both checks.
    for (int k = 0; k < 8000; ++k) flat.insert(flat.end(), {0x10, 0x04, 1, 0, uchar(k)});
    // The sink holds these counters by reference, so they must be cleared before it is used again.
    pieces = 0;
    largest = 0;
    dokar::RenderTlv(flat, dictionary, sink);
    EXPECT_GT(pieces, 4u);
    EXPECT_LT(largest, 32u * 1024);
}

// ---- Dictionary and its data file ------------------------------------------------------------

class TagFile : public ::testing::Test {
protected:
    // The test's name is part of the path, which keeps the tests of this fixture from writing over
    // each other's file. Googletest has set the current test before it builds the fixture, so the
    // name is available here.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("tlv_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // LoadFile opens it. Writing again replaces the earlier content, which the loop over bad files
    // relies on.
    void Write(const std::string& text) { std::ofstream(file) << text; }
    void TearDown() override { std::filesystem::remove(file); }
};

TEST_F(TagFile, AddsAndRenamesTags) {
    Write(R"(<FN_install><tags>
             <tag number="4321" kind="integer" name="Результат проверки"/>
             <tag number="0x0410" kind="text" name="Номер документа"/>
           </tags></FN_install>)");
    dokar::TagDictionary d;
    // A new dictionary already holds the built-in tags. This check makes sure that 4321 is not one
    // of them, so finding it later proves that the file was read.
    ASSERT_EQ(d.Find(4321), nullptr);
    std::string error;
    ASSERT_TRUE(d.LoadFile(file, &error)) << error;
    ASSERT_NE(d.Find(4321), nullptr);
    EXPECT_EQ(d.Find(4321)->name, "Результат проверки");
    // The file writes this number as 0x0410, which is 1040, so hex numbers must be accepted. The
    // entry also changes the kind of a built-in tag, not only its name.
    EXPECT_EQ(d.Find(1040)->kind, dokar::TagKind::Text);
}

TEST_F(TagFile, RenamingATagKeepsWhatTheEntryLeavesOut) {
    Write(R"(<FN_install><tags>
             <tag number="1054" kind="enum" name="Тип операции"/>
           </tags></FN_install>)");
    dokar::TagDictionary d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(file, &error)) << error;
    const dokar::TagInfo* info = d.Find(1054);
    ASSERT_NE(info, nullptr);
    // The entry gives no length, versions or values, so the built-in ones must remain. The
    // rendered line below proves the last of these: value 1 still has its name next to the new tag
    // name.
    EXPECT_EQ(info->maxLength, 1u);
    EXPECT_EQ(info->versions, "1.0 1.05 1.1 1.2");
    const uchar record[] = {0x1E, 0x04, 1, 0, 1};
    std::string text;
    dokar::RenderTlv(record, d, text);
    EXPECT_EQ(text, "[1054] Тип операции: Приход (1)\n");
}

// A centre brings in a change of the format as data: a new value of a known enumeration, a new
// tag that shares another's value names, in the words of the file's kinds.
TEST_F(TagFile, NewValuesAndTagsRenderWithoutARelease) {
    Write(R"(<FN_install><tags edition="Изменения 2025 года">
             <tag number="1199" kind="enum" length="1" ffd="1.2 1.3" name="Ставка НДС">
               <value code="7" name="НДС 5%"/>
               <value code="0x08" name="НДС 7%"/>
             </tag>
             <tag number="4321" kind="bitmask" length="1" ffd="1.3" name="Новые системы" values="1062"/>
             <tag number="4322" kind="fvln" length="8" ffd="1.3" name="Новое количество"/>
           </tags></FN_install>)");
    dokar::TagDictionary d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(file, &error)) << error;
    EXPECT_EQ(d.Edition(), "Изменения 2025 года");
    // AF 04 is 1199 with value 8, which the file writes as 0x08. E1 10 is 4321 with value 3, bits
    // 0 and 1, named by the list borrowed from 1062. E2 10 is 4322: the first byte gives two
    // decimal places, so 125 becomes 1.25.
    const std::vector<uchar> record = {0xAF, 0x04, 1,    0,    8, 0xE1, 0x10, 1,
                                       0,    3,    0xE2, 0x10, 2, 0,    2,    125};
    std::string text;
    EXPECT_TRUE(dokar::RenderTlv(record, d, text));
    EXPECT_EQ(text,
              "[1199] Ставка НДС: НДС 7% (8)\n"
              "[4321] Новые системы: ОСН, УСН доход (3)\n"
              "[4322] Новое количество: 1.25\n");
}

// A number the format re-used: a file gives its earlier meaning, and documents of the versions
// it names are shown with it.
TEST_F(TagFile, EarlierMeaningsNameTheFieldsOfOlderDocuments) {
    // Tag 1054 gets both an earlier and a current meaning, while 1040 gets only an earlier one,
    // its current meaning being the built-in one. The versions differ, so 1.05 must pick the
    // current 1054 but the earlier 1040.
    Write(R"(<FN_install><tags>
             <tag number="1054" kind="integer" length="2" ffd="1.0" earlier="yes" name="Старый признак"/>
             <tag number="1054" kind="enum" ffd="1.05 1.1 1.2" name="Признак расчета"/>
             <tag number="1040" kind="string" ffd="1.0 1.05" earlier="yes" name="Прежний номер"/>
           </tags></FN_install>)");
    dokar::TagDictionary d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(file, &error)) << error;
    using namespace tlvb;
    struct Case {
        Bytes record;
        const char* expected;
    };
    // The version of a document comes from its tag 1209. Without it the meanings of 1.0 apply;
    // with 2 (1.05) only 1040 keeps the earlier one; with 4 (1.2) neither does, and the bytes of
    // "A7", 0x41 and 0x37, are read as the number 0x3741 = 14145.
    const Case cases[] = {
        {St(3, {U(1054, 1, 1), S(1040, "A7")}),
         "[3] Кассовый чек\n  [1054] Старый признак: 1\n  [1040] Прежний номер: A7\n"},
        {St(3, {U(1209, 2, 1), U(1054, 1, 1), S(1040, "A7")}),
         "[3] Кассовый чек\n  [1209] Номер версии ФФД: 1.05 (2)\n"
         "  [1054] Признак расчета: Приход (1)\n  [1040] Прежний номер: A7\n"},
        {St(3, {U(1209, 4, 1), U(1054, 1, 1), S(1040, "A7")}),
         "[3] Кассовый чек\n  [1209] Номер версии ФФД: 1.2 (4)\n"
         "  [1054] Признак расчета: Приход (1)\n  [1040] Номер ФД: 14145\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_TRUE(dokar::RenderTlv(c.record, d, text));
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_EQ(d.Find(1054, "1.0")->maxLength, 2u);
    // The entry for the current 1054 lists no values, so the built-in value names must all still
    // be there.
    EXPECT_EQ(d.Find(1054)->values.size(), dokar::TagDictionary().Find(1054)->values.size());
}

// Files written before numbers had earlier meanings still read: their entry replaces the tag for
// the versions it names, a renaming entry keeps the earlier meanings.
TEST_F(TagFile, EntriesOfOlderFilesReplaceTheTag) {
    // The first entry names version 1.0 but is not marked as earlier, so it takes the place of the
    // whole tag. The second names no versions and is a mere renaming, so what 1082 meant in 1.0
    // must survive.
    Write(R"(<FN_install><tags>
             <tag number="1011" kind="vln" length="8" ffd="1.0" name="Размер вознаграждения"/>
             <tag number="1082" kind="vln" name="Оплата безналичными"/>
           </tags></FN_install>)");
    dokar::TagDictionary d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(file, &error)) << error;
    // An empty version asks for the current meaning. All three must give the new name, because the
    // replaced tag no longer has an earlier meaning to fall back on.
    for (const char* version : {"", "1.0", "1.2"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(d.Find(1011, version)->name, "Размер вознаграждения");
    }
    EXPECT_TRUE(d.Find(1011)->earlier.empty());
    EXPECT_EQ(d.Find(1082, "1.2")->name, "Оплата безналичными");
    EXPECT_EQ(d.Find(1082, "1.0")->name, "Телефон банковского субагента");
}

TEST_F(TagFile, BadFileChangesNothing) {
    // The first text has a good entry before one whose number, 70000, does not fit two bytes.
    // Loading must therefore be all or nothing: 4321 may not remain from a file that fails further
    // on. Most other texts use 4321 too, so one check serves them all.
    const char* bad[] = {
        "<FN_install><tags><tag number=\"4321\" kind=\"integer\" name=\"a\"/>"
        "<tag number=\"70000\" kind=\"integer\" name=\"b\"/></tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"float\" name=\"a\"/></tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"text\"/></tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"enum\" name=\"a\">"
        "<value code=\"x\" name=\"b\"/></tag></tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"enum\" name=\"a\">"
        "<value code=\"1\"/></tag></tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"enum\" name=\"a\" values=\"4000\"/>"
        "</tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"text\" name=\"a\" length=\"-1\"/>"
        "</tags></FN_install>",
        // An earlier meaning says its versions, of a number that has a current meaning.
        "<FN_install><tags><tag number=\"4321\" kind=\"text\" name=\"a\"/>"
        "<tag number=\"1011\" kind=\"text\" name=\"b\" earlier=\"yes\"/></tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"text\" name=\"a\" earlier=\"да\"/>"
        "</tags></FN_install>",
        "<FN_install><tags><tag number=\"4321\" kind=\"text\" ffd=\"1.0\" name=\"a\" "
        "earlier=\"yes\"/></tags></FN_install>",
        "<other/>",
        "not xml <",
    };
    for (const char* text : bad) {
        Write(text);
        // A new dictionary for each text, so that one bad file cannot hide or cause the failure of
        // the next.
        dokar::TagDictionary d;
        std::size_t before = d.Size();
        std::string error;
        EXPECT_FALSE(d.LoadFile(file, &error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(d.Size(), before);
        EXPECT_EQ(d.Find(4321), nullptr);
    }
    dokar::TagDictionary d;
    // Also shows that the error argument may be left out.
    EXPECT_FALSE(d.LoadFile(file.string() + ".missing"));
}

TEST(TagDictionary, BuiltInTableIsTheShippedDataFile) {
    // The built-in table is generated from the shipped file: loading the file over it changes
    // no tag.
    dokar::TagDictionary d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(
        std::filesystem::path(TAVREL_SOURCE_DIR) / "companions/dokar/data/FN_install.xml", &error))
        << error;
    const dokar::TagDictionary builtIn;
    // Equal sizes, together with finding each built-in tag in the loop below, mean that the file
    // neither adds nor lacks a tag.
    ASSERT_EQ(d.Size(), builtIn.Size());
    for (const dokar::TagInfo& info : builtIn.Tags()) {
        const dokar::TagInfo* loaded = d.Find(info.tag);
        ASSERT_NE(loaded, nullptr) << info.tag;
        EXPECT_EQ(loaded->kind, info.kind) << info.tag;
        EXPECT_EQ(loaded->name, info.name) << info.tag;
        EXPECT_EQ(loaded->maxLength, info.maxLength) << info.tag;
        EXPECT_EQ(loaded->versions, info.versions) << info.tag;
        EXPECT_EQ(loaded->values.size(), info.values.size()) << info.tag;
        // Must stop the test when the sizes differ, since the loop below uses the same index in
        // both lists.
        ASSERT_EQ(loaded->earlier.size(), info.earlier.size()) << info.tag;
        for (std::size_t i = 0; i < info.earlier.size(); ++i) {
            EXPECT_EQ(loaded->earlier[i].name, info.earlier[i].name) << info.tag;
            EXPECT_EQ(loaded->earlier[i].versions, info.earlier[i].versions) << info.tag;
        }
    }
    // The numbers that FFD 1.0 used otherwise keep that meaning for its documents.
    for (ushort tag : {1011, 1082, 1125}) {
        ASSERT_EQ(builtIn.Find(tag)->earlier.size(), 1u) << tag;
        EXPECT_EQ(builtIn.Find(tag)->earlier[0].versions, "1.0") << tag;
    }
    EXPECT_EQ(d.Edition(), builtIn.Edition());
    EXPECT_NE(builtIn.Edition().find("ЕД-7-20/662@"), std::string::npos);
}

TEST(TagDictionary, KindNamesRoundTrip) {
    using K = dokar::TagKind;
    // Each kind must have a name of its own that reads back as the same kind; two kinds sharing a
    // name would fail for one of them.
    for (auto kind : {K::Integer, K::Text, K::Amount, K::DateTime, K::Bytes, K::Nested,
                      K::FiscalSign, K::Byte, K::Fvln, K::Enumeration, K::Bitmask})
        EXPECT_EQ(dokar::TagKindFromName(dokar::TagKindName(kind)), kind);
    EXPECT_EQ(dokar::TagKindName(K::Text), "string");
    EXPECT_EQ(dokar::TagKindName(K::Nested), "structure");
    // The words of older data files still read.
    EXPECT_EQ(dokar::TagKindFromName("text"), K::Text);
    EXPECT_EQ(dokar::TagKindFromName("amount"), K::Amount);
    EXPECT_EQ(dokar::TagKindFromName("datetime"), K::DateTime);
    EXPECT_EQ(dokar::TagKindFromName("nested"), K::Nested);
    // Names are matched with their case, so a capital letter makes the word unknown, and an
    // unknown word gives an empty result instead of some default kind.
    EXPECT_FALSE(dokar::TagKindFromName("Integer"));
}

}  // namespace
