// The raw archive memory reader on its own: the record decoder on hand-made records (both
// forms, every failure), the page reader over memory in both read sizes, the index seek, the
// registration period lookup and the download's time estimate.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive_pages.h"
#include "download_progress.h"
#include "quillet/datetime.h"
#include "registration_periods.h"

namespace {

using namespace sorrel;
using Bytes = std::vector<uchar>;

// Builds one record the way the drive stores it.
struct Rec {
    Bytes b;
    Rec& U8(unsigned v) {
        b.push_back(uchar(v));
        return *this;
    }
    Rec& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8); }
    Rec& U32(ulong32 v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Rec& Amount(std::uint64_t v) {
        for (int i = 0; i < 5; ++i) U8(unsigned(v >> (8 * i)) & 0xFF);
        return *this;
    }
    Rec& Fill(unsigned v, std::size_t n) {
        b.insert(b.end(), n, uchar(v));
        return *this;
    }
    Rec& Text(const std::string& t, std::size_t width) {
        Bytes f(width, ' ');
        std::memcpy(f.data(), t.data(), std::min(width, t.size()));
        b.insert(b.end(), f.begin(), f.end());
        return *this;
    }
    // Short form: type byte, length placeholder, the common part.
    static Rec Short(unsigned typeByte, ulong32 num, bool confirmed = true) {
        Rec r;
        r.U8(typeByte).U8(0).U32(num).U32(1000 + num);
        r.U8(24).U8(1).U8(10).U8(8).U8(30).U8(0);  // 2024-01-10 08:30
        if (confirmed) {
            r.U32(1704875400);  // 2024-01-10 08:30:00
            r.Fill(0xAB, 8).U8(0x77).U8(0x04).U8(0x21).U8(0x12).U8(0x01).U8(0xFF).Fill(0, 4);
        } else {
            r.U32(0xFFFFFFFF).Fill(0xFF, 18);
        }
        return r.Fill(0, 4);
    }
    Bytes Done() {  // fills the short length
        b[1] = uchar(b.size());
        return b;
    }
    Bytes DoneLong() {
        b[1] = uchar(b.size() & 0xFF);
        b[2] = uchar(b.size() >> 8);
        return b;
    }
};

Bytes ShiftOpening(ulong32 num, unsigned shift) {
    return Rec::Short(2, num).U16(shift).U8(0).Done();
}
Bytes Receipt(ulong32 num, std::uint64_t kopecks) {
    return Rec::Short(3, num).U8(1).Amount(kopecks).Done();
}

short Decode(const Bytes& bytes, RawDocument& doc, std::size_t& length) {
    return DecodeRecord(bytes, doc, length);
}

TEST(RawRecord, ShortFormsDecodeTheirFields) {
    RawDocument doc;
    std::size_t length = 0;

    const Bytes receipt = Receipt(57, 123456);
    ASSERT_EQ(Decode(receipt, doc, length), 0);
    EXPECT_EQ(length, receipt.size());
    EXPECT_EQ(doc.docNum, 57u);
    auto* r = RepAs<Rep_03_04_31_41>(doc.record.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FP, 1057u);
    EXPECT_DOUBLE_EQ(r->Sum, 1234.56);
    EXPECT_EQ(r->OperType, 1);
    EXPECT_EQ(r->ConfirmSign, 1);
    EXPECT_EQ(doc.confirmation.Present, 1);
    EXPECT_STREQ(doc.confirmation.OfdInn, "7704211201  ");
    EXPECT_EQ(doc.confirmation.FP[0], 0xAB);
    EXPECT_EQ(UNIXdtToLong(doc.confirmation.DateTime), 1704875400u);

    const Bytes opening = ShiftOpening(58, 9);
    ASSERT_EQ(Decode(opening, doc, length), 0);
    EXPECT_EQ(RepAs<Rep_02_05>(doc.record.get())->SessNum, 9);

    // Re-registration in the extended variant: the reason is the 4-byte field at the end.
    const Bytes rereg = Rec::Short(11 | 0x40, 181)
                            .Text("7701234567", 12)
                            .Text("0000123456012345", 20)
                            .U8(1)
                            .U8(2)
                            .U8(0)
                            .Text("7704211201", 12)
                            .U8(5)
                            .U32(0x102)
                            .Done();
    ASSERT_EQ(Decode(rereg, doc, length), 0);
    auto* reg = RepAs<Rep_11>(doc.record.get());
    ASSERT_NE(reg, nullptr);
    EXPECT_STREQ(reg->INN, "7701234567");
    EXPECT_STREQ(reg->KKMNum, "0000123456012345");
    EXPECT_STREQ(reg->INNOFD, "7704211201");
    EXPECT_EQ(reg->Mode, 2);
    EXPECT_EQ(reg->ModeExt, 5);
    EXPECT_EQ(reg->Reason, 0x102u);
    EXPECT_EQ(reg->FormatVer, 3);

    const Bytes unconfirmed = Rec::Short(5, 60, false).U16(9).U8(0).Done();
    doc.confirmation = {};
    ASSERT_EQ(Decode(unconfirmed, doc, length), 0);
    EXPECT_EQ(doc.record->ConfirmSign, 0);
    EXPECT_EQ(doc.confirmation.Present, 0);
}

TEST(RawRecord, LongReceiptCarriesFlaggedAmountsTextAndTheRest) {
    Rec r;
    r.U8(0x80 | 3).U16(0).U32(77).U32(1077).U8(24).U8(2).U8(1).U8(12).U8(0).Fill(0, 4);
    r.U8(2).Amount(5000).U16(0x805).Fill(0x11, 12).Amount(100).Amount(300).Text("Kassa 1", 16);
    r.U16(1020).U16(1).U8(9);  // the rest: drive TLV
    RawDocument doc;
    std::size_t length = 0;
    const Bytes bytes = r.DoneLong();
    ASSERT_EQ(Decode(bytes, doc, length), 0);
    EXPECT_EQ(length, bytes.size());
    auto* rec = RepAs<Rep_03_04_31_41>(doc.record.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->DocNum, 77u);
    EXPECT_DOUBLE_EQ(rec->Sum, 50.0);
    EXPECT_DOUBLE_EQ(rec->Sums[0], 1.0);
    EXPECT_DOUBLE_EQ(rec->Sums[2], 3.0);
    EXPECT_DOUBLE_EQ(rec->Sums[1], 0.0);
    EXPECT_STREQ(rec->Text, "Kassa 1");
    EXPECT_EQ(rec->Tlv, (Bytes{0xFC, 0x03, 0x01, 0x00, 0x09}));
    EXPECT_EQ(rec->FormatVer, 3);
    EXPECT_EQ(doc.confirmation.Present, 0);
}

TEST(RawRecord, LongReportIsPassedOverByItsLength) {
    Rec r;
    r.U8(0x80 | 2).U16(0).U32(12).U32(0).Fill(0, 20);
    const Bytes bytes = r.DoneLong();
    RawDocument doc;
    std::size_t length = 0;
    ASSERT_EQ(Decode(bytes, doc, length), 0);
    EXPECT_EQ(doc.record, nullptr);
    EXPECT_EQ(doc.docNum, 12u);
    EXPECT_EQ(length, bytes.size());
}

TEST(RawRecord, BrokenRecordsEndTheArchive) {
    Bytes receipt = Receipt(5, 100);
    Bytes zeroLength = receipt;
    zeroLength[1] = 0;
    Bytes pastEnd = receipt;
    pastEnd[1] = uchar(receipt.size() + 1);
    Bytes tooShort = receipt;
    tooShort[1] = 20;  // shorter than the common part
    Bytes unknown = receipt;
    unknown[0] = 9;
    Bytes longUnknown = {0x80 | 9, 8, 0, 0, 0, 0, 0, 0};
    Bytes longCut = {0x80 | 3, 0xFF, 0xFF, 1, 2};
    const std::map<std::string, Bytes> cases = {
        {"erased", Bytes(300, 0xFF)},  {"empty", {}},           {"zero length", zeroLength},
        {"past end", pastEnd},         {"too short", tooShort}, {"unknown type", unknown},
        {"long unknown", longUnknown}, {"long cut", longCut}};
    for (const auto& [name, bytes] : cases) {
        RawDocument doc;
        std::size_t length = 0;
        EXPECT_EQ(Decode(bytes, doc, length), kEndOfArchive) << name;
        EXPECT_EQ(doc.record, nullptr) << name;
    }
}

// Archive memory in a byte array: records from the start page, an index table, 0xFF elsewhere.
class Memory final : public PageSource {
public:
    static constexpr std::uint32_t kIndexPage = 2, kStartPage = 8;
    Memory() : bytes(256 * 200, 0xFF) {}

    // Documents 1..n, every 7th a receipt that is long enough to span pages in a few records.
    void Fill(ulong32 n, ulong32 skip = 0) {
        std::size_t at = kStartPage * 256;
        for (ulong32 d = 1; d <= n; ++d) {
            if (d % 4 == 0) address[d] = std::uint32_t(at);
            if (d == skip) continue;
            const Bytes rec = d % 3 == 1 ? ShiftOpening(d, d) : Receipt(d, d * 100);
            std::copy(rec.begin(), rec.end(), bytes.begin() + long(at));
            at += rec.size();
        }
    }
    void Index(std::uint32_t k, std::uint32_t a, bool valid = true) {
        const std::size_t at = kIndexPage * 256 + 8 * k;
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = uchar(a >> (8 * i));
            bytes[at + 4 + i] = uchar((valid ? ~a : a) >> (8 * i));
        }
    }
    short ReadPages(std::uint32_t page, std::span<uchar> out) override {
        reads.push_back(page);
        if (page == failAt) return 0x0303;
        std::fill(out.begin(), out.end(), uchar(0xFF));
        const std::size_t from = std::size_t(page) * 256;
        for (std::size_t i = 0; i < out.size() && from + i < bytes.size(); ++i)
            out[i] = bytes[from + i];
        return 0;
    }
    std::vector<uchar> bytes;
    std::map<ulong32, std::uint32_t> address;  // of every 4th document
    std::vector<std::uint32_t> reads;
    std::uint32_t failAt = 0xFFFFFFFF;
};

std::vector<ulong32> ReadAllNumbers(TMyArchive& reader, short& end) {
    std::vector<ulong32> numbers;
    RawDocument doc;
    while ((end = reader.Next(doc)) == 0) numbers.push_back(doc.docNum);
    return numbers;
}

TEST(PageReader, ReadsEveryRecordAcrossPagesInBothReadSizes) {
    for (const unsigned pages : {1u, 4u}) {
        Memory memory;
        memory.Fill(400);  // about 17 KB: the buffer is refilled many times
        TMyArchive reader(memory, Memory::kStartPage, Memory::kIndexPage, pages);
        short end = 0;
        const auto numbers = ReadAllNumbers(reader, end);
        EXPECT_EQ(end, kEndOfArchive);
        ASSERT_EQ(numbers.size(), 400u) << pages;
        for (ulong32 i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], i + 1);
        // Each read moves on by its own size.
        for (std::size_t i = 1; i < memory.reads.size(); ++i)
            ASSERT_EQ(memory.reads[i], memory.reads[i - 1] + pages);
    }
}

TEST(PageReader, ReadFailureIsReportedAndTheReaderStaysPut) {
    Memory memory;
    memory.Fill(50);
    memory.failAt = Memory::kStartPage + 3;
    TMyArchive reader(memory, Memory::kStartPage, Memory::kIndexPage, 1);
    RawDocument doc;
    EXPECT_EQ(reader.Next(doc), 0x0303);
    memory.failAt = 0xFFFFFFFF;
    ASSERT_EQ(reader.Next(doc), 0);
    EXPECT_EQ(doc.docNum, 1u);
}

// The index table here has an entry per 512 documents; the fake memory is smaller, so the seek
// is shown with entries that point at any recorded address.
TEST(PageReader, SeekUsesTheNearestValidIndexEntry) {
    struct Case {
        const char* name;
        std::uint32_t first;
        bool entry1Valid, entry2Valid;
        ulong32 firstRead;
    };
    const Case cases[] = {
        {"before any entry", 5, true, true, 5},
        {"entry 2", 1100, true, true, 1100},
        {"entry 2 broken: entry 1", 1100, true, false, 1100},
        {"both broken: start page", 1100, false, false, 1100},
    };
    for (const Case& c : cases) {
        Memory memory;
        memory.bytes.resize(256 * 400, 0xFF);
        memory.Fill(1400);
        memory.Index(1, memory.address[512], c.entry1Valid);
        memory.Index(2, memory.address[1024], c.entry2Valid);
        TMyArchive reader(memory, Memory::kStartPage, Memory::kIndexPage, 4);
        ASSERT_EQ(reader.SeekTo(c.first), 0) << c.name;
        RawDocument doc;
        ASSERT_EQ(reader.Next(doc), 0) << c.name;
        EXPECT_EQ(doc.docNum, c.firstRead) << c.name;
        // Pages before the entry's address are not read.
        std::uint32_t lowest = 0xFFFFFFFF;
        for (std::uint32_t p : memory.reads)
            if (p >= Memory::kStartPage) lowest = std::min(lowest, p);
        const std::uint32_t expected = c.first <= 512  ? Memory::kStartPage
                                       : c.entry2Valid ? memory.address[1024] / 256
                                       : c.entry1Valid ? memory.address[512] / 256
                                                       : Memory::kStartPage;
        EXPECT_EQ(lowest, expected) << c.name;
    }
}

TEST(PageReader, SeekKeepsTheFirstDocumentWhenItsPredecessorIsMissing) {
    Memory memory;
    memory.Fill(100, /*skip=*/49);
    TMyArchive reader(memory, Memory::kStartPage, Memory::kIndexPage, 1);
    ASSERT_EQ(reader.SeekTo(50), 0);
    RawDocument doc;
    ASSERT_EQ(reader.Next(doc), 0);
    EXPECT_EQ(doc.docNum, 50u);
    ASSERT_EQ(reader.Next(doc), 0);
    EXPECT_EQ(doc.docNum, 51u);
}

TEST(PageReader, SeekPastTheArchiveFails) {
    Memory memory;
    memory.Fill(30);
    TMyArchive reader(memory, Memory::kStartPage, Memory::kIndexPage, 1);
    EXPECT_EQ(reader.SeekTo(100), kEndOfArchive);
}

TEST(RegistrationPeriods, DocumentsBelongToThePeriodThatOpenedBeforeThem) {
    RegistrationPeriods periods;
    periods.Add({"7704211201", 1, 0, 1, 1});
    periods.Add({"7709364346", 181, 2, 3, 2});
    periods.End(320);
    struct Case {
        ulong32 n;
        std::size_t index;
        bool autonomous;
        uchar ffd;
    };
    for (const Case& c : {Case{1, 1, false, 1}, Case{180, 1, false, 1}, Case{181, 2, true, 3},
                          Case{320, 2, true, 3}, Case{321, 0, false, 1}, Case{0, 0, false, 1}}) {
        const PeriodOf p = periods.Find(c.n);
        EXPECT_EQ(p.index, c.index) << c.n;
        EXPECT_EQ(p.autonomous, c.autonomous) << c.n;
        EXPECT_EQ(p.ffd, c.ffd) << c.n;
    }
    EXPECT_EQ(periods.Find(200).ofdInn, "7709364346");
    EXPECT_EQ(RegistrationPeriods::FormatCode(2), 1);
    EXPECT_EQ(RegistrationPeriods::FormatCode(4), 4);
}

TEST(DownloadEstimate, SecondsLeftFromThePaceSoFar) {
    struct Case {
        double elapsed;
        std::uint64_t done, left, expected;
    };
    for (const Case& c : {Case{10.0, 30, 270, 90}, Case{0.3, 2, 10, 5}, Case{5.0, 0, 100, 0},
                          Case{1.004, 1, 1000, 1000}, Case{7.5, 3, 1, 2}, Case{9.0, 9, 0, 0}}) {
        EXPECT_EQ(tavrel::cli::EstimateSecondsLeft(c.elapsed, c.done, c.left), c.expected)
            << c.elapsed << " s, " << c.done << " done";
    }
    EXPECT_EQ(tavrel::cli::ProgressText(30, 300, 90),
              "30 документов из 300 считано, осталось - 90 секунд");
    EXPECT_EQ(tavrel::cli::FormatDuration(std::chrono::seconds(3725)), "01:02:05");
}

}  // namespace
