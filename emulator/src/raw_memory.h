// The drive's raw archive memory (layout codes 106 and above), computed on demand: an index
// table of 8-byte entries (byte address, its complement) for every 512 documents, the document
// records one after another from the start page, erased bytes (0xFF) everywhere else.
//
// Record forms (all little-endian):
//   short: type (bits 0-5; bit 6 extended variant), total length (1 byte), document number (4),
//          fiscal sign (4), FNDateTime (5), 0, confirmation time (4, Unix seconds, FFFFFFFF =
//          none), confirmation data (18), 4 zero bytes, then the fields of the type;
//   long (receipts with flags, amounts and text): type | 0x80, total length (2), document
//          number, fiscal sign, FNDateTime, 4 zero bytes, operation, sum (5), flags (2), extra
//          (12), one 5-byte amount per flag bit 0-10, text (16) with flag bit 11, then TLV data:
//          the total (1020), then the receipt's other TLVs (lines, cashier, place) unless they
//          would make the record too long to read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive.h"
#include "fnemu/scenario.h"

namespace fnemu {

class RawMemory {
public:
    static constexpr std::uint32_t kPage = 256;
    static constexpr std::uint32_t kIndexStride = 512;  // documents per index entry
    static constexpr std::uint32_t kIndexEntries = 512;

    RawMemory(const Scenario& s, const Archive& a);

    std::uint32_t StartPage() const { return startPage_; }
    std::uint32_t IndexPage() const { return indexPage_; }
    std::uint32_t EndAddress() const { return end_; }  // first byte after the last record
    // Byte address of the record of document `number` (of the next present one when it is missing).
    std::uint32_t AddressOf(std::uint32_t number) const;
    // Fills `out` with the memory from byte address `address` on.
    void Read(std::uint64_t address, std::span<std::uint8_t> out) const;
    // The stored record of one document (empty for types the memory does not hold).
    std::vector<std::uint8_t> Record(const Document& d) const;

private:
    std::uint32_t RecordSize(std::uint32_t number) const;
    void ReadRecords(std::uint32_t address, std::span<std::uint8_t> out) const;

    const Scenario& s_;
    const Archive& a_;
    std::uint32_t startPage_ = 0, indexPage_ = 0;
    std::uint32_t end_ = 0;
    std::uint32_t erasedAt_ = 0xFFFFFFFF;  // byte address from which the memory reads erased
    std::vector<std::uint32_t>
        checkpoints_;  // address of document k * kIndexStride (k >= 1), k = 0: doc 1
    mutable std::uint32_t cacheDoc_ = 1,
                          cacheAddr_ = 0;  // last walk position, for page-by-page reads
};

}  // namespace fnemu
