#include "archive_pages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dokar/tlv_format.h"
#include "quillet/codepage.h"
#include "quillet/datetime.h"
#include "quillet/text.h"

namespace sorrel {
namespace {

constexpr uchar kTypeMask = 0x3F;
constexpr uchar kExtendedBit = 0x40;
constexpr uchar kLongBit = 0x80;
constexpr ulong32 kNoConfirmation = 0xFFFFFFFF;
constexpr unsigned kFurtherAmounts = 11;
constexpr ushort kTextFlag = 0x800;

// A cursor over one record that refuses to read past its end.
class Fields {
public:
    explicit Fields(std::span<const uchar> bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    std::size_t Pos() const { return pos_; }

    const uchar* Take(std::size_t n) {
        if (!ok_ || bytes_.size() - pos_ < n) {
            ok_ = false;
            return nullptr;
        }
        const uchar* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    void Skip(std::size_t n) { Take(n); }
    uchar Byte() {
        const uchar* p = Take(1);
        return p ? *p : 0;
    }
    ushort Word() {
        const uchar* p = Take(2);
        return p ? dokar::LoadLE16(p) : 0;
    }
    ulong32 Dword() {
        const uchar* p = Take(4);
        return p ? dokar::LoadLE32(p) : 0;
    }
    double Amount() {  // 5 bytes in hundredths
        const uchar* p = Take(5);
        if (!p) return 0.0;
        std::uint64_t v = 0;
        for (int i = 4; i >= 0; --i) v = v << 8 | p[i];
        return double(v) / 100.0;
    }
    TDateTime DateTime() {
        const uchar* p = Take(sizeof(FNDateTime));
        TDateTime t{};
        if (p) {
            FNDateTime rec;
            std::memcpy(&rec, p, sizeof rec);
            BezantToDateTime(t, &rec);
        }
        return t;
    }
    // A code page 866 text field into a UTF-8 member, trailing blanks removed.
    template <std::size_t N>
    void Text(std::size_t width, char (&out)[N]) {
        const uchar* p = Take(width);
        if (!p) return;
        std::string_view text(reinterpret_cast<const char*>(p), width);
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        Cp866ToUtf8(text, out, N);
    }

private:
    std::span<const uchar> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The common part of a short record after its length byte: number, sign, date, confirmation.
void ReadCommon(Fields& f, RepHeader& rep, Rep_Confirmation& confirmation) {
    rep.DocNum = f.Dword();
    rep.FP = f.Dword();
    rep.DateTime = f.DateTime();
    f.Skip(1);
    const ulong32 confirmedAt = f.Dword();
    const uchar* data = f.Take(18);
    f.Skip(4);
    if (!f.Ok()) return;
    rep.ConfirmSign = confirmedAt != kNoConfirmation ? 1 : 0;
    if (!rep.ConfirmSign) return;
    confirmation.Present = 1;
    confirmation.DateTime = LongToUNIXdt(confirmedAt);
    std::memcpy(confirmation.FP, data, 8);
    // The operator's taxpayer number as 12 packed digits; blanks for unused nibbles.
    char inn[12];
    cn_to_ascii(data + 8, 6, inn);
    std::memset(confirmation.OfdInn, 0, sizeof confirmation.OfdInn);
    std::memcpy(confirmation.OfdInn, inn, sizeof inn);
}

template <class R>
R& Make(RawDocument& out, uchar type) {
    out.record = MakeRep<R>(type);
    return *RepAs<R>(out.record.get());
}

void ReadRegistration(Fields& f, Rep_01& r, bool extended, bool reregistration) {
    f.Text(12, r.INN);
    f.Text(20, r.KKMNum);
    r.NalogSign = f.Byte();
    r.Mode = f.Byte();
    const uchar third = f.Byte();
    if (reregistration && !extended) static_cast<Rep_11&>(r).Reason = third;
    r.FormatVer = extended ? 3 : 1;
    if (!extended) return;
    f.Text(12, r.INNOFD);
    r.ModeExt = f.Byte();
    const ulong32 reason = f.Dword();
    if (reregistration) static_cast<Rep_11&>(r).Reason = reason;
}

// Short form after the type and length bytes; false for a type without a short form.
bool ReadShort(Fields& f, uchar type, bool extended, RawDocument& out) {
    switch (type) {
        case 1:
        case 11: {
            Rep_01& r = type == 1 ? Make<Rep_01>(out, type) : Make<Rep_11>(out, type);
            ReadCommon(f, r, out.confirmation);
            ReadRegistration(f, r, extended, type == 11);
            return true;
        }
        case 2:
        case 5: {
            auto& r = Make<Rep_02_05>(out, type);
            ReadCommon(f, r, out.confirmation);
            r.SessNum = f.Word();
            f.Skip(1);
            return true;
        }
        case 3:
        case 4:
        case 31:
        case 41: {
            auto& r = Make<Rep_03_04_31_41>(out, type);
            ReadCommon(f, r, out.confirmation);
            r.OperType = f.Byte();
            r.Sum = f.Amount();
            return true;
        }
        case 6: {
            auto& r = Make<Rep_06>(out, type);
            ReadCommon(f, r, out.confirmation);
            f.Text(12, r.INN);
            f.Text(20, r.KKMNum);
            return true;
        }
        case 21: {
            auto& r = Make<Rep_21>(out, type);
            ReadCommon(f, r, out.confirmation);
            r.UncnfDocCount = f.Dword();
            const uchar* d = f.Take(5);  // year since 2000, month, day, 2 bytes unused
            if (d) {
                const FNDateTime date{d[0], d[1], d[2], 0, 0};
                BezantToDateTime(r.UncnfDocDate, &date);
            }
            return true;
        }
        default:
            return false;
    }
}

// Long form after the 16-bit length: receipts with flags, further amounts, text and the rest.
void ReadLongReceipt(Fields& f, uchar type, std::size_t total, RawDocument& out) {
    auto& r = Make<Rep_03_04_31_41>(out, type);
    r.DocNum = f.Dword();
    r.FP = f.Dword();
    r.DateTime = f.DateTime();
    f.Skip(4);
    r.OperType = f.Byte();
    r.Sum = f.Amount();
    const ushort flags = f.Word();
    if (const uchar* extra = f.Take(sizeof r.Extra)) std::memcpy(r.Extra, extra, sizeof r.Extra);
    for (unsigned bit = 0; bit < kFurtherAmounts; ++bit)
        if (flags & (1u << bit)) r.Sums[bit] = f.Amount();
    if (flags & kTextFlag) f.Text(16, r.Text);
    r.FormatVer = 3;
    if (f.Ok() && f.Pos() < total) {
        const std::size_t n = total - f.Pos();
        const uchar* rest = f.Take(n);
        r.Tlv.assign(rest, rest + n);
    }
}

bool IsReceipt(uchar type) {
    return type == 3 || type == 4 || type == 31 || type == 41;
}

bool PassedOverInLongForm(uchar type) {
    return type == 1 || type == 2 || type == 5 || type == 6 || type == 7 || type == 11 ||
           type == 21;
}

}  // namespace

short DrivePages::ReadPages(std::uint32_t page, std::span<uchar> out) {
    const ushort len = ushort(out.size());
    return out.size() == 1024 ? drive_.DOKAR_A6(out.data(), len, page)
                              : drive_.DOKAR_63(out.data(), len, page);
}

short DecodeRecord(std::span<const uchar> bytes, RawDocument& out, std::size_t& length) {
    out.record.reset();
    out.docType = 0;
    out.docNum = 0;
    length = 0;
    // Erased memory: every byte from here on is 0xFF (a record never starts with 0xFF, so only
    // then is the rest worth looking at).
    if (bytes.empty() || (bytes[0] == 0xFF && std::all_of(bytes.begin(), bytes.end(),
                                                          [](uchar b) { return b == 0xFF; })))
        return kEndOfArchive;
    const uchar typeByte = bytes[0];
    const uchar type = typeByte & kTypeMask;
    const bool longForm = typeByte & kLongBit;
    out.docType = type;
    Fields head(bytes);
    head.Skip(1);
    const std::size_t total = longForm ? head.Word() : head.Byte();
    if (!head.Ok() || total == 0 || total > bytes.size() || total < head.Pos())
        return kEndOfArchive;
    Fields f(bytes.first(total));
    f.Skip(head.Pos());
    if (longForm) {
        if (IsReceipt(type)) {
            ReadLongReceipt(f, type, total, out);
        } else if (PassedOverInLongForm(type)) {
            // Kept without a document form: only its number is known.
            out.docNum = f.Dword();
            length = total;
            return 0;
        } else {
            return kEndOfArchive;
        }
    } else if (!ReadShort(f, type, typeByte & kExtendedBit, out)) {
        return kEndOfArchive;
    }
    if (!f.Ok()) {
        out.record.reset();
        return kEndOfArchive;
    }
    out.docNum = out.record->DocNum;
    length = total;
    return 0;
}

TMyArchive::TMyArchive(PageSource& source, std::uint32_t startPage, std::uint32_t indexPage,
                       unsigned pagesPerRead)
    : source_(source),
      page_(startPage),
      unit_(std::size_t(pagesPerRead == 4 ? 4 : 1) * kPageSize),
      dueUnits_(kBufferSize / unit_),
      indexAddress_(std::uint64_t(indexPage) * kPageSize) {
    buffer_.fill(0xFF);
}

short TMyArchive::Refill() {
    const std::size_t units = kBufferSize / unit_;
    while (dueUnits_ > 0) {
        const std::size_t at = (units - dueUnits_) * unit_;
        if (short rc = source_.ReadPages(page_, std::span(buffer_).subspan(at, unit_)); rc != 0)
            return rc;
        page_ += std::uint32_t(unit_ / kPageSize);
        --dueUnits_;
    }
    return 0;
}

short TMyArchive::Next(RawDocument& out) {
    if (pending_) {
        out.record = std::move(pending_->record);
        out.docType = pending_->docType;
        out.docNum = pending_->docNum;
        if (pending_->confirmation.Present) out.confirmation = pending_->confirmation;
        pending_.reset();
        return 0;
    }
    if (short rc = Refill(); rc != 0) return rc;
    std::size_t length = 0;
    const short rc = DecodeRecord(std::span(buffer_).subspan(offset_), out, length);
    if (rc != 0) return rc;
    offset_ += length;
    const std::size_t behind = offset_ / unit_;
    if (behind > 0) {
        const std::size_t shift = behind * unit_;
        std::move(buffer_.begin() + long(shift), buffer_.end(), buffer_.begin());
        std::fill(buffer_.end() - long(shift), buffer_.end(), uchar(0xFF));
        dueUnits_ = behind;
        offset_ %= unit_;
    }
    return 0;
}


TMyArchive::Position TMyArchive::Where() const {
    // The buffer holds the units read since its first page; the units still due follow them.
    const std::size_t loaded = kBufferSize / unit_ - dueUnits_;
    return {page_ - std::uint32_t(loaded * (unit_ / kPageSize)), std::uint32_t(offset_)};
}

void TMyArchive::MoveTo(Position at) {
    // Refilled from the same first page, the buffer holds the same bytes as it did there.
    page_ = at.page;
    offset_ = std::min<std::size_t>(at.offset, kBufferSize - 1);
    dueUnits_ = kBufferSize / unit_;
    buffer_.fill(0xFF);
    pending_.reset();
}

short TMyArchive::ReadIndexEntry(std::uint32_t k, bool& valid, std::uint32_t& address) {
    valid = false;
    const std::uint64_t at = indexAddress_ + std::uint64_t(k) * 8;
    const std::uint32_t page = std::uint32_t(at / kPageSize);
    const std::size_t offset = std::size_t(at % kPageSize);
    std::array<uchar, 2 * kPageSize> pages;
    const std::size_t span = offset + 8 > kPageSize ? 2 : 1;
    for (std::size_t i = 0; i < span; ++i) {
        auto part = std::span(pages).subspan(i * kPageSize, kPageSize);
        if (short rc = source_.ReadPages(page + std::uint32_t(i), part); rc != 0) return rc;
    }
    address = dokar::LoadLE32(pages.data() + offset);
    valid = dokar::LoadLE32(pages.data() + offset + 4) == ~address;
    return 0;
}

short TMyArchive::SeekTo(std::uint32_t first) {
    if (first <= 1) return 0;
    const std::uint32_t before = first - 1;
    std::uint32_t k = before / kDocsPerIndexEntry;
    if (k >= kIndexEntries) k = kIndexEntries - 1;
    for (; k >= 1; --k) {
        bool valid = false;
        std::uint32_t address = 0;
        if (short rc = ReadIndexEntry(k, valid, address); rc != 0) return rc;
        if (valid) {
            MoveTo({address / std::uint32_t(kPageSize), address % std::uint32_t(kPageSize)});
            break;
        }
    }
    // Discard up to document first - 1; a later one (first - 1 is missing) is kept for Next.
    while (true) {
        RawDocument doc;
        if (short rc = Next(doc); rc != 0) return rc;
        if (doc.docNum == before) return 0;
        if (doc.docNum > before) {
            pending_ = std::move(doc);
            return 0;
        }
    }
}

}  // namespace sorrel
