#include "raw_memory.h"

#include <algorithm>
#include <bit>

#include "documents_tlv.h"
#include "wire.h"

namespace fnemu {
namespace {

bool IsReceipt(std::uint8_t t) {
    return t == 3 || t == 4 || t == 31 || t == 41;
}

// Types 1 and 11 of a registration period with a newer format use the extended variant.
bool Extended(const Document& d, const Scenario& s) {
    return (d.type == 1 || d.type == 11) && d.registration >= 0 &&
           s.registrations[std::size_t(d.registration)].ffd >= 2;
}

std::uint16_t AmountFlags(const Document& d) {
    std::uint16_t flags = 0;
    for (int i = 0; i < 11; ++i)
        if (d.amounts[std::size_t(i)]) flags |= std::uint16_t(1u << i);
    if (!d.text.empty()) flags |= 1u << 11;
    return flags;
}

constexpr std::uint32_t kShortCommon = 2 + 40;
constexpr std::uint32_t kLongFixed = 1 + 2 + 4 + 4 + 5 + 4 + 1 + 5 + 2 + 12;
// The rest of a receipt's TLVs is kept in the long form while the record stays this small (the
// reader holds a record in a 4096-byte buffer, the archive file one in 2048 bytes).
constexpr std::size_t kLongTailLimit = 1400;

// Long form for receipts that carry flags, amounts and text, and for the types the short form
// has no layout for (the reader passes those over).
bool LongForm(const Document& d) {
    return (IsReceipt(d.type) && d.longForm) ||
           !(IsReceipt(d.type) || d.type == 1 || d.type == 11 || d.type == 2 || d.type == 5 ||
             d.type == 6 || d.type == 21);
}

// The TLVs after the long form's fixed part: the total, then the rest of the receipt when it fits.
std::vector<std::uint8_t> LongTlvs(const Document& d, const Scenario& s, const Archive& a) {
    std::vector<std::uint8_t> out;
    Writer(out).Word(1020).Word(5).Amount(d.sum);
    std::vector<std::uint8_t> tail = ReceiptTail(d, s, a);
    if (tail.size() <= kLongTailLimit) out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::uint32_t SizeOf(const Document& d, const Scenario& s, const Archive& a) {
    if (LongForm(d)) {
        if (!IsReceipt(d.type)) return 1 + 2 + 4 + 4 + 5;
        const std::uint16_t flags = AmountFlags(d);
        return kLongFixed + 5 * std::uint32_t(std::popcount(unsigned(flags & 0x7FF))) +
               ((flags & 0x800) ? 16 : 0) + std::uint32_t(LongTlvs(d, s, a).size());
    }
    switch (d.type) {
        case 1:
        case 11:
            return kShortCommon + 35 + (Extended(d, s) ? 17 : 0);
        case 2:
        case 5:
            return kShortCommon + 3;
        case 6:
            return kShortCommon + 32;
        case 21:
            return kShortCommon + 9;
        default:
            return kShortCommon + 6;  // receipts
    }
}

}  // namespace

RawMemory::RawMemory(const Scenario& s, const Archive& a) : s_(s), a_(a) {
    if (s.largePages) {
        indexPage_ = 0x3B0, startPage_ = 0x400;
    } else {
        indexPage_ = s.layout > 110 ? 0x1B0 : s.layout > 105 ? 0xB0 : 0;
        startPage_ = s.layout >= 112 ? 0x200 : 0x100;
    }
    std::uint32_t addr = startPage_ * kPage;
    checkpoints_.push_back(addr);
    const std::uint32_t last = a.LastDocument();
    for (std::uint32_t n = 1; n <= last; ++n) {
        if (n % kIndexStride == 0 && checkpoints_.size() < kIndexEntries)
            checkpoints_.push_back(addr);
        if (n == s.dataFaults.erasedFrom) erasedAt_ = addr;
        addr += RecordSize(n);
    }
    end_ = addr;
    cacheAddr_ = startPage_ * kPage;
}

std::uint32_t RawMemory::RecordSize(std::uint32_t number) const {
    const auto d = a_.Find(number);
    return d ? SizeOf(*d, s_, a_) : 0;
}

std::uint32_t RawMemory::AddressOf(std::uint32_t number) const {
    std::size_t k = std::min<std::size_t>(number / kIndexStride, checkpoints_.size() - 1);
    std::uint32_t n = k == 0 ? 1 : std::uint32_t(k * kIndexStride), addr = checkpoints_[k];
    for (; n < number; ++n) addr += RecordSize(n);
    return addr;
}

std::vector<std::uint8_t> RawMemory::Record(const Document& d) const {
    std::vector<std::uint8_t> out;
    Writer w(out);
    const std::uint32_t size = SizeOf(d, s_, a_);
    if (LongForm(d)) {
        w.Byte(std::uint8_t(0x80 | (d.type & 0x3F))).Word(std::uint16_t(size));
        w.Dword(d.number).Dword(d.fp).DateTime(d.dateTime);
        if (!IsReceipt(d.type)) return out;
        const std::uint16_t flags = AmountFlags(d);
        w.Fill(0, 4).Byte(d.operType).Amount(d.sum).Word(flags).Bytes(d.extra);
        for (int i = 0; i < 11; ++i)
            if (flags & (1u << i)) w.Amount(d.amounts[std::size_t(i)]);
        if (flags & 0x800) w.Text(d.text, 16);
        w.Bytes(LongTlvs(d, s_, a_));
        return out;
    }
    w.Byte(std::uint8_t((d.type & 0x3F) | (Extended(d, s_) ? 0x40 : 0))).Byte(std::uint8_t(size));
    w.Dword(d.number).Dword(d.fp).DateTime(d.dateTime).Byte(0);
    w.Dword(d.confirmed ? d.confirmTime : 0xFFFFFFFFu);
    if (d.confirmed) {
        w.Bytes(d.confirmData);
    } else {
        w.Fill(0xFF, d.confirmData.size());
    }
    w.Fill(0, 4);
    const Registration* r = d.registration >= 0 ? &s_.registrations[std::size_t(d.registration)]
                                                : a_.PeriodOf(d.number);
    const Registration none;
    if (!r) r = &none;
    switch (d.type) {
        case 1:
        case 11:
            w.Text(r->inn, 12).Text(r->regNumber, 20).Byte(r->taxation).Byte(r->mode);
            w.Byte(d.type == 11 && !Extended(d, s_) ? std::uint8_t(r->reason) : 0);
            if (Extended(d, s_)) {
                w.Text(r->ofdInn, 12).Byte(r->modeExt).Dword(d.type == 11 ? r->reason : 0);
            }
            break;
        case 2:
        case 5:
            w.Word(d.shift).Byte(0);
            break;
        case 6:
            w.Text(r->inn, 12).Text(r->regNumber, 20);
            break;
        case 21:
            w.Dword(d.uncnfCount).Date(d.uncnfDate).Fill(0, 2);
            break;
        default:
            w.Byte(d.operType).Amount(d.sum);
            break;
    }
    return out;
}

void RawMemory::ReadRecords(std::uint32_t address, std::span<std::uint8_t> out) const {
    std::uint32_t n, addr;
    if (cacheAddr_ <= address && address - cacheAddr_ < 16384) {
        n = cacheDoc_, addr = cacheAddr_;
    } else {
        auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), address);
        const std::size_t k = std::size_t(it - checkpoints_.begin()) - 1;
        n = k == 0 ? 1 : std::uint32_t(k * kIndexStride), addr = checkpoints_[k];
    }
    const std::uint32_t last = a_.LastDocument();
    bool cached = false;
    std::size_t done = 0;
    while (n <= last && done < out.size()) {
        const auto d = a_.Find(n);
        const std::uint32_t size = d ? SizeOf(*d, s_, a_) : 0;
        if (addr + size > address) {
            if (!cached) cacheDoc_ = n, cacheAddr_ = addr, cached = true;
            const std::vector<std::uint8_t> rec = Record(*d);
            const std::uint32_t from = address > addr ? address - addr : 0;
            const std::size_t take = std::min<std::size_t>(rec.size() - from, out.size() - done);
            std::copy_n(rec.begin() + from, take, out.begin() + long(done));
            done += take;
            address += std::uint32_t(take);
        }
        addr += size;
        ++n;
    }
}

void RawMemory::Read(std::uint64_t address, std::span<std::uint8_t> out) const {
    std::fill(out.begin(), out.end(), 0xFF);
    const std::uint64_t endAddr = address + out.size();
    // The index table.
    const std::uint64_t indexAddr = std::uint64_t(indexPage_) * kPage;
    for (std::size_t k = 0; k < checkpoints_.size() && indexPage_; ++k) {
        const std::uint64_t at = indexAddr + 8 * k;
        if (at + 8 <= address || at >= endAddr) continue;
        std::uint8_t e[8];
        const std::uint32_t v = checkpoints_[k];
        for (int i = 0; i < 4; ++i)
            e[i] = std::uint8_t(v >> (8 * i)), e[4 + i] = std::uint8_t(~v >> (8 * i));
        for (int i = 0; i < 8; ++i)
            if (at + i >= address && at + i < endAddr) out[std::size_t(at + i - address)] = e[i];
    }
    // The records, up to the end of the archive or of the readable memory.
    const std::uint64_t from = std::max<std::uint64_t>(address, std::uint64_t(startPage_) * kPage);
    const std::uint64_t to = std::min<std::uint64_t>({endAddr, end_, erasedAt_});
    if (from < to)
        ReadRecords(std::uint32_t(from),
                    out.subspan(std::size_t(from - address), std::size_t(to - from)));
}

}  // namespace fnemu
