// Fiscal document records, error records and notification records.
#include <algorithm>
#include <cmath>
#include <string>

#include "dokar/tlv_records.h"
#include "quillet/codepage.h"
#include "tlv_mode_flags.h"
#include "tlv_writer.h"

namespace dokar {

namespace {

// The further totals of an extended receipt summary, by their number in the summary.
constexpr ushort kFurtherSumTags[11] = {1031, 1081, 1215, 1216, 1217, 1102,
                                        1103, 1104, 1105, 1106, 1107};

std::uint64_t Kopecks(double rubles) {
    if (!(rubles > 0)) return 0;  // also NaN
    return std::uint64_t(std::llround(rubles * 100.0));
}

std::string_view Member(const char* text, std::size_t size) {
    std::string_view s(text, size);
    return s.substr(0, s.find('\0'));
}

template <std::size_t N>
std::string_view Member(const char (&text)[N]) {
    return Member(text, N);
}

void PutDateTime(TlvWriter& w, ushort tag, TDateTime value) {
    if (value.Val != 0) w.PutFixed(tag, UnixSeconds(value), 4);
}

void PutFlags(TlvWriter& w, std::span<const ModeFlag> flags, uchar bits) {
    for (const auto& f : flags) w.PutFixed(f.tag, (bits & f.bit) != 0 ? 1 : 0, 1);
}

void PutRegistration(TlvWriter& w, const Rep_01& r) {
    bool extended = r.FormatVer >= 3;
    w.PutText(1018, Member(r.INN));
    w.PutText(1037, Member(r.KKMNum));
    w.PutFixed(1062, r.NalogSign, 1);
    PutFlags(w, kModeFlags, r.Mode);
    if (extended) {
        w.PutText(1017, Member(r.INNOFD));
        PutFlags(w, kModeExtFlags, r.ModeExt);
    }
    if (const Rep_11* rr = RepAs<Rep_11>(&r)) {
        if (extended)
            w.PutFixed(1205, rr->Reason, 4);
        else
            w.PutFixed(1101, rr->Reason, 1);
    }
}

void PutReceipt(TlvWriter& w, const Rep_03_04_31_41& r) {
    w.PutFixed(1054, r.OperType, 1);
    w.PutVarying(1020, Kopecks(r.Sum));
    for (std::size_t i = 0; i < r.Sums.size(); ++i)
        if (std::uint64_t k = Kopecks(r.Sums[i]); k != 0) w.PutVarying(kFurtherSumTags[i], k);
    if (std::string_view text = Member(r.Text); !text.empty()) w.PutText(kTagDocumentText, text);
    for (uchar b : r.Extra)
        if (b != 0) {
            w.Put(kTagDriveData, r.Extra);
            break;
        }
    if (!r.Tlv.empty()) {
        if (IsTlvSequence(r.Tlv))
            w.PutRaw(r.Tlv);
        else
            w.Put(kTagDriveData, r.Tlv);
    }
}

void PutConfirmation(TlvWriter& w, const Rep_Confirmation& c) {
    std::size_t head = w.Begin(7);
    w.PutText(1017, Member(c.OfdInn));
    PutDateTime(w, 1012, c.DateTime);
    w.Put(1078, c.FP);
    w.End(head);
}

// The fields of the document kind; false for a record type without a TLV form.
bool PutDocumentFields(TlvWriter& w, const RepHeader& rec) {
    if (const auto* r = RepAs<Rep_01>(&rec)) {
        PutRegistration(w, *r);
    } else if (const auto* r = RepAs<Rep_02_05>(&rec)) {
        w.PutFixed(1038, r->SessNum, 4);
    } else if (const auto* r = RepAs<Rep_03_04_31_41>(&rec)) {
        PutReceipt(w, *r);
    } else if (const auto* r = RepAs<Rep_06>(&rec)) {
        w.PutText(1018, Member(r->INN));
        w.PutText(1037, Member(r->KKMNum));
    } else if (const auto* r = RepAs<Rep_07>(&rec)) {
        w.PutText(1018, Member(r->INN));
        w.PutText(1037, Member(r->KKMNum));
    } else if (const auto* r = RepAs<Rep_21>(&rec)) {
        w.PutFixed(1097, r->UncnfDocCount, 4);
        PutDateTime(w, 1098, r->UncnfDocDate);
    } else {
        return false;
    }
    return true;
}

bool Finish(const TlvWriter& w, std::size_t& outLen) {
    outLen = w.Ok() ? w.Size() : 0;
    return w.Ok();
}

}  // namespace

ulong32 UnixSeconds(TDateTime value) {
    constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 as a TDateTime
    double seconds = std::round((value.Val - kUnixEpoch) * 86400.0);
    if (value.Val == 0 || !(seconds >= 0) || seconds > 4294967295.0) return 0;
    return ulong32(seconds);
}

TDateTime FromUnixSeconds(ulong32 seconds) {
    return seconds == 0 ? TDateTime() : TDateTime(25569.0 + seconds / 86400.0);
}

bool MakeDocumentRecord(const RepHeader& rec, const DocumentContext& context, std::span<uchar> out,
                        std::size_t& outLen) {
    TlvWriter w(out.first(std::min(out.size(), kMaxDocumentRecord)));
    std::size_t head = w.Begin(rec.DocType);
    w.PutFixed(1040, rec.DocNum, 4);
    PutDateTime(w, 1012, rec.DateTime);
    w.PutText(1041, context.fnNumber);
    w.PutFixed(1077, rec.FP, 4);
    if (context.formatCode != 0) w.PutFixed(1209, context.formatCode, 1);
    if (!PutDocumentFields(w, rec)) {
        outLen = 0;
        return false;
    }
    if (!context.extra.empty()) {
        if (IsTlvSequence(context.extra))
            w.PutRaw(context.extra);
        else
            w.Put(kTagDriveData, context.extra);
    }
    if (!context.autonomous && context.confirmation != nullptr &&
        context.confirmation->Present != 0)
        PutConfirmation(w, *context.confirmation);
    w.End(head);
    return Finish(w, outLen);
}

bool MakeErrorRecord(std::string_view message, std::span<uchar> out, std::size_t& outLen) {
    std::size_t room = std::min(out.size(), kMaxDocumentRecord);
    if (room < kTlvHeadSize) {
        outLen = 0;
        return false;
    }
    // Cut in UTF-8 first so that no character is split, then convert (one byte per character).
    std::string cut(room - kTlvHeadSize + 1, '\0');
    cut.resize(Utf8CopyBounded(message, cut.data(), cut.size()));
    TlvWriter w(out.first(room));
    w.PutText(kTagErrorRecord, cut);
    return Finish(w, outLen);
}

bool MakeNotificationRecord(std::span<const uchar> data, std::span<uchar> out,
                            std::size_t& outLen) {
    TlvWriter w(out);
    w.Put(kTagNotification, data);
    return Finish(w, outLen);
}

}  // namespace dokar
