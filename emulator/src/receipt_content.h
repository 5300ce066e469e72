// What a receipt of the virtual drive sells and how it is paid, derived from the seed and the
// document's number: goods of a grocery shop (some weighed, some marked), a phone top-up taken as
// a payment agent, the VAT of each line and the receipt's payments. The archive takes the total
// from here, the document's TLV every line's fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fnemu {

// One line of a receipt (tag 1059).
struct ReceiptLine {
    std::uint8_t kind = 0;   // the row of the goods table
    std::uint64_t price = 0;  // kopecks per unit
    std::uint32_t quantity = 1;  // in units of 10^-scale
    std::uint8_t scale = 0;      // digits after the point (0.238 kg: 238, scale 3)
    std::uint64_t sum = 0;       // kopecks
};

// VAT rates of tag 1199 and the receipt totals that go with each (tags 1102-1107).
enum VatRate : std::uint8_t { kVat20 = 1, kVat10 = 2, kVat0 = 5, kNoVat = 6 };

struct Payments {
    std::uint64_t cash = 0, card = 0, prepaid = 0;  // tags 1031, 1081, 1215
    std::uint64_t vat20 = 0, vat10 = 0, sumVat0 = 0, sumNoVat = 0;  // 1102, 1103, 1104, 1105
};

// The goods table: what a line of each kind is.
struct Goods {
    const char* name;
    const char* unit;         // tag 1197 (format 1.05)
    std::uint8_t measure;     // tag 2108 (format 1.2)
    std::uint64_t price;      // kopecks
    bool weighed;             // sold by weight: a fractional quantity
    VatRate vat;
    std::uint8_t subject;     // tag 1212 in format 1.05 (1.2 names marked goods apart)
    const char* gtin;         // marked goods: the trade item number; nullptr otherwise
    bool agent;               // sold as a payment agent on behalf of a supplier
};

inline constexpr std::size_t kGoodsKinds = 8;
const Goods& GoodsOf(std::uint8_t kind);

// The `count` lines of receipt `number`: kinds follow the goods table round from the number's
// place in it, so that any `count` lines are of a size known in advance.
std::vector<ReceiptLine> ReceiptLines(std::uint64_t seed, std::uint32_t number,
                                      std::uint16_t count);
// The number of lines a receipt of `number` has when the scenario does not say: 1 to 4.
std::uint16_t GeneratedLineCount(std::uint64_t seed, std::uint32_t number);
// VAT of one line within its sum.
std::uint64_t LineVat(const ReceiptLine& line);
std::uint64_t LinesTotal(const std::vector<ReceiptLine>& lines);
// How a receipt of `total` is paid (cash, card, or partly from an advance) and its VAT totals.
Payments PaymentsOf(std::uint64_t seed, std::uint32_t number, std::uint64_t total,
                    const std::vector<ReceiptLine>& lines);

}  // namespace fnemu
