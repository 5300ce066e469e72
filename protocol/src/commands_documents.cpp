// Fiscal document commands: document summaries into document records, the operator's
// confirmation, registration reports and their TLV data, a document's TLV contents.
#include <vector>

#include "commands_exec.h"

using namespace linkor;
using namespace linkor::cmd;

namespace {

// Which command decodes a summary: the two differ in how a re-registration sets its FormatVer.
enum class Via { Cmd40, Cmd50 };

void ReadCommon(Answer& a, RepHeader& r) {
    a.DateTime(&r.DateTime);
    a.Dword(&r.DocNum);
    a.Dword(&r.FP);
}

void ReadRegistration(Answer& a, Rep_01& r, uchar callerFormat) {
    r.FormatVer = callerFormat != 0 ? callerFormat : 1;
    ReadCommon(a, r);
    a.Text(r.INN, 12);
    a.Text(r.KKMNum, 20);
    a.Byte(&r.NalogSign);
    a.Byte(&r.Mode);
}

void ReadLongRegistration(Answer& a, Rep_01& r) {
    a.Byte(&r.ModeExt);
    a.Text(r.INNOFD, 12);
}

// Rep_06 and Rep_07: the common members, the user's and the register's numbers.
template <class R>
RepPtr ReadParties(Answer& a, uchar type) {
    RepPtr rep = MakeRep<R>(type);
    auto& r = *RepAs<R>(rep.get());
    a.Byte(&r.ConfirmSign);
    ReadCommon(a, r);
    a.Text(r.INN, 12);
    a.Text(r.KKMNum, 20);
    return rep;
}

// The summary that follows the document type: ConfirmSign and the members of the record type.
// Null for document types without a record. Answer lengths are whole frame lengths.
RepPtr ReadSummary(Answer& a, uchar type, uchar callerFormat, Via via) {
    RepPtr rep;
    switch (type) {
        case 1: {
            rep = MakeRep<Rep_01>(type);
            auto& r = *RepAs<Rep_01>(rep.get());
            a.Byte(&r.ConfirmSign);
            ReadRegistration(a, r, callerFormat);
            if (a.FrameLen() > 55) {
                ReadLongRegistration(a, r);
                if (r.FormatVer == 1) r.FormatVer = 3;
            } else {
                r.FormatVer = 1;
            }
            break;
        }
        case 11: {
            rep = MakeRep<Rep_11>(type);
            auto& r = *RepAs<Rep_11>(rep.get());
            a.Byte(&r.ConfirmSign);
            ReadRegistration(a, r, callerFormat);
            if (a.FrameLen() <= 56) {
                uchar reason = 0;
                a.Byte(&reason);
                r.Reason = reason;
                if (via == Via::Cmd50) r.FormatVer = 1;
            } else {
                ReadLongRegistration(a, r);
                a.Dword(&r.Reason);
                if (r.FormatVer == 1 && (via == Via::Cmd50 || a.FrameLen() >= 72)) r.FormatVer = 3;
            }
            break;
        }
        case 2:
        case 5: {
            rep = MakeRep<Rep_02_05>(type);
            auto& r = *RepAs<Rep_02_05>(rep.get());
            a.Byte(&r.ConfirmSign);
            ReadCommon(a, r);
            a.Word(&r.SessNum);
            break;
        }
        case 3:
        case 4:
        case 31:
        case 41: {
            rep = MakeRep<Rep_03_04_31_41>(type);
            auto& r = *RepAs<Rep_03_04_31_41>(rep.get());
            a.Byte(&r.ConfirmSign);
            ReadCommon(a, r);
            a.Byte(&r.OperType);
            a.Amount(&r.Sum);
            break;
        }
        case 6:
            rep = ReadParties<Rep_06>(a, type);
            break;
        case 7:
            rep = ReadParties<Rep_07>(a, type);
            break;
        case 21: {
            rep = MakeRep<Rep_21>(type);
            auto& r = *RepAs<Rep_21>(rep.get());
            a.Byte(&r.ConfirmSign);
            ReadCommon(a, r);
            a.Dword(&r.UncnfDocCount);
            a.Date(&r.UncnfDocDate);
            break;
        }
        default:
            break;
    }
    return rep;
}

// Hands a decoded summary to the caller; registrations also report their FormatVer.
void Deliver(RepPtr rep, uchar* formatVer, RepPtr* record) {
    if (rep && (rep->DocType == 1 || rep->DocType == 11)) Put(formatVer, rep->FormatVer);
    if (record != nullptr) *record = std::move(rep);
}

bool IsReceipt(uchar type) {
    return type == 3 || type == 4 || type == 31 || type == 41;
}

// The extended receipt of storage 1: no ConfirmSign, the amounts and text of the long form, and
// the TLV structures that follow, kept unchanged in Tlv.
RepPtr ReadExtendedReceipt(Answer& a, uchar type, bool withText) {
    RepPtr rep = MakeRep<Rep_03_04_31_41>(type);
    auto& r = *RepAs<Rep_03_04_31_41>(rep.get());
    r.FormatVer = 3;
    ReadCommon(a, r);
    a.Byte(&r.OperType);
    a.Amount(&r.Sum);
    a.Bytes(r.Extra, sizeof r.Extra);
    for (double& sum : r.Sums) a.Amount(&sum);
    if (withText) a.Text(r.Text, 16);
    r.Tlv.resize(a.Left());
    r.Tlv.resize(a.Rest(r.Tlv));
    return rep;
}

}  // namespace

short TLinkor::DOKAR_40(ulong32 docNum, uchar* formatVer, RepPtr* record, bool parse) {
    return Run(*this, {0x40, 10, 1}, {Dword(docNum)}, [&](Answer& a) {
        if (!parse) return;
        uchar type = 0;
        a.Byte(&type);
        Deliver(ReadSummary(a, type, formatVer ? *formatVer : 0, Via::Cmd40), formatVer, record);
    });
}

short TLinkor::DOKAR_50(ulong32 docNum, uchar* formatVer, RepPtr* record, uchar* storage,
                        bool parse) {
    return Run(*this, {0x50, 10, 1}, {Dword(docNum)}, [&](Answer& a) {
        if (!parse) return;
        uchar kind = 0;
        a.Byte(&kind);
        Put(storage, kind);
        if (kind == 0) {
            uchar type = 0;
            a.Byte(&type);
            Deliver(ReadSummary(a, type, formatVer ? *formatVer : 0, Via::Cmd50), formatVer,
                    record);
        } else if (kind == 1) {
            uchar withText = 0;
            uchar type = 0;
            a.Byte(&withText);
            a.Byte(&type);
            if (IsReceipt(type)) {
                Put(formatVer, uchar{3});
                Deliver(ReadExtendedReceipt(a, type, withText != 0), nullptr, record);
            } else if (type == 1 || type == 2 || type == 5 || type == 6 || type == 7 ||
                       type == 11 || type == 21) {
                ErrorObj.ErrCode = kCommandRefused;  // no extended record for this type
                if (record != nullptr) record->reset();
            } else if (record != nullptr) {
                record->reset();
            }
        } else if (record != nullptr) {
            record->reset();
        }
    });
}

short TLinkor::DOKAR_41(ulong32 docNum, Rep_Confirmation* out, bool parse) {
    return Run(*this, {0x41, 10, 1}, {Dword(docNum)}, [&](Answer& a) {
        if (!parse) return;
        TDateTime when;
        uchar fp[sizeof out->FP] = {};
        a.DateTime(&when);
        a.Bytes(fp, sizeof fp);
        a.Dword(nullptr);
        if (out == nullptr) return;
        out->Present = 1;
        out->DateTime = when;
        std::copy(std::begin(fp), std::end(fp), out->FP);
    });
}

short TLinkor::DOKAR_43(uchar regNum, uchar* formatVer, TDateTime* dateTime, std::span<char> inn,
                        std::span<char> kkmNum, uchar* nalogSign, uchar* mode, uchar* modeExt,
                        std::span<char> innOfd, ulong32* reason, ulong32* docNum, ulong32* fp) {
    auto decode = [&](Answer& a) {
        a.DateTime(dateTime);
        a.Text(inn, 12);
        a.Text(kkmNum, 20);
        a.Byte(nalogSign);
        a.Byte(mode);
        // The layout follows from the answer length (whole frame): the long one carries the
        // extended mode and the operator's number, and a dword reason instead of a byte.
        bool longLayout = true;
        if (a.FrameLen() < 68) {
            longLayout = a.FrameLen() >= 55;
            if (longLayout) Put(formatVer, uchar{3});
        } else if (formatVer != nullptr && *formatVer == 0) {
            *formatVer = 3;
        }
        if (longLayout) {
            a.Byte(modeExt);
            a.Text(innOfd, 12);
        }
        if (regNum != 0) {
            if (longLayout) {
                a.Dword(reason);
            } else {
                uchar r = 0;
                a.Byte(&r);
                Put(reason, ulong32{r});
            }
        }
        a.Dword(docNum);
        a.Dword(fp);
    };
    if (regNum != 0) return Run(*this, {0x43, 5, 1}, {Byte(regNum)}, decode);
    return Run(*this, {0x43, 5, 1}, {}, decode);
}

namespace {

// The request of 0x44: the registration number only when it is not 0, then the tag.
template <class Decode>
short Run44(TLinkor& fn, uchar regNum, ushort tag, Decode&& decode) {
    const Cmd cmd{0x44, 1, 1};
    if (regNum != 0) return Run(fn, cmd, {Byte(regNum), Word(tag)}, decode);
    return Run(fn, cmd, {Word(tag)}, decode);
}

constexpr ushort kNoTag = 0xFFFF;

}  // namespace

short TLinkor::DOKAR_44(uchar regNum, ushort tag, std::span<char> text) {
    return Run44(*this, regNum, tag, [&](Answer& a) {
        if (tag == kNoTag || text.empty()) return;
        ushort length = 0;
        a.Word(nullptr);
        a.Word(&length);
        a.Text(text, length);
    });
}

short TLinkor::DOKAR_44(uchar regNum, ushort tag, std::span<uchar> bytes, ushort* len) {
    return Run44(*this, regNum, tag, [&](Answer& a) {
        if (tag == kNoTag || bytes.empty()) return;
        Put(len, a.Rest(bytes));
    });
}

short TLinkor::DOKAR_44(uchar regNum, ushort tag) {
    return Run44(*this, regNum, tag, [](Answer&) {});
}

short TLinkor::DOKAR_45(ulong32 docNum, ushort* docType, ushort* docLen) {
    return Run(*this, {0x45, 10, 1}, {Dword(docNum)}, [&](Answer& a) {
        a.Word(docType);
        a.Word(docLen);
    });
}

short TLinkor::DOKAR_46(uchar* dst, ushort* len) {
    return Run(*this, {0x46, 1, 1}, {}, [&](Answer& a) {
        // A TLV longer than the caller asked for is cut to the request (not an error).
        const ushort want = (dst != nullptr && len != nullptr) ? *len : 0;
        const ushort full = a.TlvSize();
        Put(len, a.Bytes(dst, full != 0 && want < full ? want : full));
    });
}

short TLinkor::DOKAR_47(std::span<uchar> dst, ushort* len) {
    return Run(*this, {0x47, 1, 1}, {}, [&](Answer& a) { Put(len, a.Tlv(dst)); });
}

short TLinkor::DOKAR_48(ulong32 docNum, std::vector<uchar>* data, ushort* len) {
    return Run(*this, {0x48, 10, 1}, {Dword(docNum)}, [&](Answer& a) {
        const std::size_t want = (len != nullptr && *len != 0) ? *len : a.Left();
        std::vector<uchar> bytes(std::min(want, a.Left()));
        bytes.resize(a.Bytes(bytes.data(), static_cast<ushort>(bytes.size())));
        Put(len, static_cast<ushort>(bytes.size()));
        if (data != nullptr) *data = std::move(bytes);
    });
}

short TLinkor::DOKAR_49(uchar kind, ulong32 value, ushort* out) {
    const Cmd cmd{0x49, 1, 1};
    auto decode = [&](Answer& a) { a.Word(out); };
    if (kind == 1) return Run(*this, cmd, {Byte(kind), Byte(value)}, decode);
    if (kind == 2) return Run(*this, cmd, {Byte(kind), Dword(value)}, decode);
    return GetMistrel();  // no such kind: nothing is sent
}

short TLinkor::DOKAR_4A(ushort first, ushort second, std::span<uchar> data, ushort* len) {
    return Run(*this, {0x4A, 5, 1}, {Word(first), Word(second)},
               [&](Answer& a) { Put(len, a.Rest(data)); });
}

short TLinkor::DOKAR_4A(ushort first, ushort second, uchar* head, std::span<uchar> tlv,
                        ushort* valueLen, uchar* tail) {
    constexpr ushort kHead = 32;
    constexpr ushort kTail = 10;
    return Run(*this, {0x4A, 5, 1}, {Word(first), Word(second)}, [&](Answer& a) {
        a.Bytes(head, kHead);
        // The whole TLV is taken first: its last bytes go to `tail` even when `tlv` is short.
        std::vector<uchar> whole(a.TlvSize());
        whole.resize(a.Bytes(whole.data(), static_cast<ushort>(whole.size())));
        const std::size_t copied = std::min(whole.size(), tlv.size());
        std::copy_n(whole.begin(), copied, tlv.begin());
        if (whole.size() > tlv.size()) a.Fail();
        Put(valueLen, static_cast<ushort>(whole.size() >= kTail ? whole.size() - kTail : 0));
        if (tail != nullptr && whole.size() >= kTail) {
            std::copy(whole.end() - kTail, whole.end(), tail);
        }
    });
}

short TLinkor::DOKAR_4B() {
    return Run(*this, {0x4B, 1, 1});
}
