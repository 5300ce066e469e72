// Document records rebuilt from the TLV that older drives deliver for registration and closure
// reports.
#include <algorithm>
#include <cstring>
#include <functional>

#include "dokar/tlv_records.h"
#include "quillet/codepage.h"
#include "tlv_mode_flags.h"

namespace dokar {

namespace {

using FieldVisitor = std::function<void(ushort tag, std::span<const uchar> value)>;

// Visits the fields of a TLV sequence, descending into the document structures; stops quietly at
// a record that runs past the end.
void VisitFields(std::span<const uchar> data, const FieldVisitor& visit) {
    while (data.size() >= kTlvHeadSize) {
        ushort tag = LoadLE16(data.data());
        std::size_t length = LoadLE16(data.data() + 2);
        if (length > data.size() - kTlvHeadSize) return;
        std::span<const uchar> value = data.subspan(kTlvHeadSize, length);
        if (tag == 1 || tag == 11 || tag == 6)
            VisitFields(value, visit);
        else
            visit(tag, value);
        data = data.subspan(kTlvHeadSize + length);
    }
}

ulong32 Unsigned(std::span<const uchar> value) {
    ulong32 v = 0;
    for (std::size_t i = std::min<std::size_t>(value.size(), 4); i-- > 0;) v = v << 8 | value[i];
    return v;
}

template <std::size_t N>
void SetText(char (&member)[N], std::span<const uchar> value) {
    std::string_view src(reinterpret_cast<const char*>(value.data()), value.size());
    std::string text = Cp866ToUtf8(src);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    Utf8CopyBounded(text, member, N);
}

bool SetFlag(std::span<const ModeFlag> flags, ushort tag, std::span<const uchar> value,
             uchar& bits) {
    for (const auto& f : flags)
        if (f.tag == tag) {
            if (Unsigned(value) != 0) bits |= f.bit;
            return true;
        }
    return false;
}

}  // namespace

RepPtr RegistrationFromTlv(uchar docType, std::span<const uchar> tlv, const RepHeader* old) {
    RepPtr rep = docType == 11 ? MakeRep<Rep_11>(docType) : MakeRep<Rep_01>(docType);
    if (!rep) return nullptr;
    auto* reg = RepAs<Rep_01>(rep.get());
    if (old != nullptr) static_cast<RepHeader&>(*reg) = RepHeader(*old);
    reg->DocType = docType;
    reg->FormatVer = 1;
    bool found = false;
    VisitFields(tlv, [&](ushort tag, std::span<const uchar> value) {
        bool known = true;
        switch (tag) {
            case 1018:
                SetText(reg->INN, value);
                break;
            case 1037:
                SetText(reg->KKMNum, value);
                break;
            case 1062:
                reg->NalogSign = uchar(Unsigned(value));
                break;
            case 1017:
                SetText(reg->INNOFD, value);
                reg->FormatVer = 3;
                break;
            case 1101:
            case 1205:
                if (auto* rr = RepAs<Rep_11>(rep.get())) rr->Reason = Unsigned(value);
                if (tag == 1205) reg->FormatVer = 3;
                break;
            default:
                known = SetFlag(kModeFlags, tag, value, reg->Mode) ||
                        SetFlag(kModeExtFlags, tag, value, reg->ModeExt);
        }
        found = found || known;
    });
    return found ? std::move(rep) : nullptr;
}

bool ClosureFromTlv(std::span<const uchar> tlv, Rep_06& rec) {
    bool found = false;
    VisitFields(tlv, [&](ushort tag, std::span<const uchar> value) {
        if (tag == 1018) SetText(rec.INN, value);
        if (tag == 1037) SetText(rec.KKMNum, value);
        found = found || tag == 1018 || tag == 1037;
    });
    return found;
}

}  // namespace dokar
