// Document commands: summaries (0x40, 0x50), confirmations (0x41), registration reports (0x43,
// 0x44/0x47), TLV documents (0x45/0x46, 0x48) and document blocks (0x49-0x4B).
#include "documents_tlv.h"
#include "engine.h"

namespace fnemu {
namespace {

bool IsReceipt(std::uint8_t t) {
    return t == 3 || t == 4 || t == 31 || t == 41;
}

// Reads an optional leading registration number: present when the request is `withIt` bytes long.
bool RegistrationNumber(Reader& r, std::size_t withIt, std::uint8_t& regNum) {
    regNum = 0;
    if (r.Left() == withIt) return r.Byte(regNum);
    return r.Left() == withIt - 1;
}

}  // namespace

Answer DriveEngine::Summary(const Document& d, bool withStorage) {
    Answer a;
    Writer w(a.data);
    if (withStorage) w.Byte(0);
    w.Byte(d.type).Byte(d.confirmed ? 1 : 0);
    const Registration* r = d.registration >= 0 ? &s_.registrations[std::size_t(d.registration)]
                                                : archive_.PeriodOf(d.number);
    const Registration none;
    if (!r) r = &none;
    switch (d.type) {
        case 1:
        case 11: {
            w.DateTime(d.dateTime)
                .Dword(d.number)
                .Dword(d.fp)
                .Text(r->inn, 12)
                .Text(r->regNumber, 20)
                .Byte(r->taxation)
                .Byte(r->mode);
            const bool wide = archive_.LongRegistrationAnswers(*r);
            if (wide) w.Byte(r->modeExt).Text(r->ofdInn, 12);
            if (d.type == 11) {
                if (wide)
                    w.Dword(r->reason);
                else
                    w.Byte(std::uint8_t(r->reason));
            }
            break;
        }
        case 2:
        case 5:
            w.DateTime(d.dateTime).Dword(d.number).Dword(d.fp).Word(d.shift);
            break;
        case 6:
        case 7:
            w.DateTime(d.dateTime)
                .Dword(d.number)
                .Dword(d.fp)
                .Text(r->inn, 12)
                .Text(r->regNumber, 20);
            break;
        case 21:
            w.DateTime(d.dateTime)
                .Dword(d.number)
                .Dword(d.fp)
                .Dword(d.uncnfCount)
                .Date(d.uncnfDate);
            break;
        default:
            if (IsReceipt(d.type))
                w.DateTime(d.dateTime).Dword(d.number).Dword(d.fp).Byte(d.operType).Amount(d.sum);
            break;
    }
    return a;
}

Answer DriveEngine::Document40(Reader& r) {
    std::uint32_t n = 0;
    if (!r.Dword(n) || r.Left()) return Code(kBadParameters);
    const auto d = archive_.Find(n);
    return d ? Summary(*d, false) : Code(kNoData);
}

Answer DriveEngine::Document50(Reader& r) {
    std::uint32_t n = 0;
    if (!r.Dword(n) || r.Left()) return Code(kBadParameters);
    const auto d = archive_.Find(n);
    if (!d) return Code(kNoData);
    if (!(IsReceipt(d->type) && d->longForm)) return Summary(*d, true);
    // Stored with its flags, amounts and text: the extended form, then the rest of its TLVs.
    Answer a;
    Writer w(a.data);
    w.Byte(1).Byte(d->text.empty() ? 0 : 1).Byte(d->type);
    w.DateTime(d->dateTime).Dword(d->number).Dword(d->fp).Byte(d->operType).Amount(d->sum);
    w.Bytes(d->extra);
    for (std::uint64_t v : d->amounts) w.Amount(v);
    if (!d->text.empty()) w.Text(d->text, 16);
    w.Bytes(ReceiptTail(*d, s_, archive_));
    return a;
}

Answer DriveEngine::Confirmation41(Reader& r) {
    std::uint32_t n = 0;
    if (!r.Dword(n) || r.Left()) return Code(kBadParameters);
    const auto d = archive_.Find(n);
    if (!d || !d->confirmed) return Code(kNoData);
    Answer a;
    Writer(a.data).DateTime(d->confirmTime).Bytes(d->confirmData).Dword(d->number);
    return a;
}

Answer DriveEngine::Registration43(Reader& r) {
    std::uint8_t regNum = 0;
    if (!RegistrationNumber(r, 1, regNum)) return Code(kBadParameters);
    const Registration* reg = archive_.RegistrationAt(regNum);
    if (!reg) return Code(kNoData);
    const auto d = archive_.Find(reg->document);
    if (!d) return Code(kNoData);
    Answer a;
    Writer w(a.data);
    w.DateTime(d->dateTime)
        .Text(reg->inn, 12)
        .Text(reg->regNumber, 20)
        .Byte(reg->taxation)
        .Byte(reg->mode);
    if (archive_.LongRegistrationAnswers(*reg)) {
        w.Byte(reg->modeExt).Text(reg->ofdInn, 12);
        if (regNum) w.Dword(reg->reason);
    } else if (regNum) {
        w.Byte(std::uint8_t(reg->reason));
    }
    w.Dword(d->number).Dword(d->fp);
    return a;
}

Answer DriveEngine::RegistrationTag44(Reader& r) {
    std::uint8_t regNum = 0;
    std::uint16_t tag = 0;
    if (!RegistrationNumber(r, 3, regNum) || !r.Word(tag)) return Code(kBadParameters);
    const Registration* reg = archive_.RegistrationAt(regNum);
    const auto d = reg ? archive_.Find(reg->document) : std::nullopt;
    if (!d) return Code(kNoData);
    auto fields = SplitTlvs(DocumentFields(*d, s_, archive_));
    if (tag == 0xFFFF) {  // the whole report follows, one TLV per 0x47
        tlvTransfer_ = std::move(fields);
        tlvNext_ = 0;
        tlvOpen_ = true;
        return Ok();
    }
    for (auto& f : fields)
        if ((f[0] | (f[1] << 8)) == tag) return Ok(std::move(f));
    return Code(kNoData);
}

Answer DriveEngine::RegistrationNext47(Reader& r) {
    return TlvNext46(r);
}

Answer DriveEngine::TlvStart45(Reader& r) {
    std::uint32_t n = 0;
    if (!r.Dword(n) || r.Left()) return Code(kBadParameters);
    const auto d = archive_.Find(n);
    if (!d) return Code(kNoData);
    const auto fields = DocumentFields(*d, s_, archive_);
    tlvTransfer_ = SplitTlvs(fields);
    tlvNext_ = 0;
    tlvOpen_ = true;
    Answer a;
    Writer(a.data).Word(d->type).Word(std::uint16_t(fields.size()));
    return a;
}

Answer DriveEngine::TlvNext46(Reader&) {
    if (!tlvOpen_) return Code(kWrongState);
    if (tlvNext_ >= tlvTransfer_.size()) {
        tlvOpen_ = false;
        return Code(kNoData);
    }
    return Ok(tlvTransfer_[tlvNext_++]);
}

Answer DriveEngine::TlvWhole48(Reader& r) {
    std::uint32_t n = 0;
    if (!r.Dword(n) || r.Left()) return Code(kBadParameters);
    const auto d = archive_.Find(n);
    return d ? Ok(DocumentStructure(*d, s_, archive_)) : Code(kNoData);
}

Answer DriveEngine::BlockStart49(Reader& r) {
    std::uint8_t kind = 0;
    if (!r.Byte(kind)) return Code(kBadParameters);
    std::optional<Document> d;
    if (kind == 1) {
        std::uint8_t regNum = 0;
        if (!r.Byte(regNum) || r.Left()) return Code(kBadParameters);
        const Registration* reg = archive_.RegistrationAt(regNum);
        if (reg) d = archive_.Find(reg->document);
    } else if (kind == 2) {
        std::uint32_t n = 0;
        if (!r.Dword(n) || r.Left()) return Code(kBadParameters);
        d = archive_.Find(n);
    } else {
        return Code(kBadParameters);
    }
    if (!d) return Code(kNoData);
    block_ = DocumentBlock(*d, s_, archive_);
    blockOpen_ = true;
    Answer a;
    Writer(a.data).Word(std::uint16_t(block_.size()));
    return a;
}

Answer DriveEngine::BlockRead4A(Reader& r) {
    std::uint16_t offset = 0, count = 0;
    if (!r.Word(offset) || !r.Word(count) || r.Left()) return Code(kBadParameters);
    if (!blockOpen_) return Code(kWrongState);
    if (offset > block_.size()) return Code(kBadParameters);
    const std::size_t end = std::min<std::size_t>(block_.size(), std::size_t(offset) + count);
    return Ok({block_.begin() + offset, block_.begin() + long(end)});
}

Answer DriveEngine::BlockEnd4B(Reader&) {
    blockOpen_ = false;
    block_.clear();
    return Ok();
}

}  // namespace fnemu
