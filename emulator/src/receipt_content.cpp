/*
 * Works out a receipt's lines, VAT and payments from the seed and the document number, keeping no
 * state between calls. The caller settles the line count, builds the lines, adds them up and hands
 * total and lines to PaymentsOf; the total has to be the sum of those same lines, or payments and
 * VAT would describe different receipts.
 */
#include "receipt_content.h"

#include "archive.h"

namespace fnemu {
namespace {

// A grocery shop's goods; the milk and the water carry marking codes, the top-up is taken as a
// payment agent (VAT does not apply to it).
constexpr Goods kGoods[kGoodsKinds] = {
    {"Молоко пастеризованное \"Домик в деревне\" 3,2 %, 930 мл", "шт", 0, 8990, false, kVat10,
     1, "04607035890013", false},
    {"Хлеб \"Бородинский\" нарезанный, 400 г", "шт", 0, 5490, false, kVat10, 1, nullptr, false},
    {"Сыр полутвёрдый \"Российский\" 50 %, весовой", "кг", 11, 74900, true, kVat10, 1, nullptr,
     false},
    {"Яблоки \"Гренни Смит\", весовые", "кг", 11, 18990, true, kVat10, 1, nullptr, false},
    {"Чай чёрный байховый листовой \"Цейлонский\", 100 г", "шт", 0, 12990, false, kVat20, 1,
     nullptr, false},
    {"Вода питьевая \"Святой источник\" негазированная, 1,5 л", "шт", 0, 6490, false, kVat20, 1,
     "04603934000250", false},
    {"Пополнение баланса телефона +7 916 123-45-67", "шт", 0, 30000, false, kNoVat, 10, nullptr,
     true},
    {"Масло сливочное \"Вологодское\" 82,5 %, 180 г", "шт", 0, 21990, false, kVat10, 1, nullptr,
     false},
};

// The salts give lines and payments of the same document different inputs to Mix.
constexpr std::uint64_t kLinesSalt = 0x11AE5ull << 32;
constexpr std::uint64_t kPaySalt = 0x9A7ull << 40;

// Kopecks rounded half up.
std::uint64_t Share(std::uint64_t sum, std::uint64_t part, std::uint64_t whole) {
    // 150 g at 18990 a kilogram: (18990 * 150 + 500) / 1000 = 2849, where the exact value is
    // 2848.5.
    return (sum * part + whole / 2) / whole;
}

}  // namespace

const Goods& GoodsOf(std::uint8_t kind) {
    return kGoods[kind % kGoodsKinds];
}

std::uint16_t GeneratedLineCount(std::uint64_t seed, std::uint32_t number) {
    return std::uint16_t(1 + Mix(seed, kLinesSalt + number) % 4);
}

std::vector<ReceiptLine> ReceiptLines(std::uint64_t seed, std::uint32_t number,
                                      std::uint16_t count) {
    std::vector<ReceiptLine> lines;
    lines.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        ReceiptLine l;
        // Receipt 6 with 4 lines sells kinds 6, 7, 0 and 1.
        l.kind = std::uint8_t((number + k) % kGoodsKinds);
        const Goods& g = GoodsOf(l.kind);
        // The shift by 12 leaves room for 4096 lines before the key of one receipt's line would
        // meet that of the next receipt.
        const std::uint64_t h = Mix(seed, kLinesSalt + (std::uint64_t(number) << 12) + k);
        l.price = g.price;
        if (g.weighed) {  // 0.150 to 1.999 kg off the scales
            l.scale = 3;
            l.quantity = 150 + std::uint32_t(h % 1850);
            l.sum = Share(l.price, l.quantity, 1000);
        } else {
            l.quantity = g.agent ? 1 : 1 + std::uint32_t(h % 3);
            l.sum = l.price * l.quantity;
        }
        lines.push_back(l);
    }
    return lines;
}

std::uint64_t LineVat(const ReceiptLine& line) {
    switch (GoodsOf(line.kind).vat) {
        case kVat20:
            // The sum already contains the VAT, hence 120 and not 100: a line of 12990 holds 2165.
            return Share(line.sum, 20, 120);
        case kVat10:
            return Share(line.sum, 10, 110);
        default:
            return 0;
    }
}

std::uint64_t LinesTotal(const std::vector<ReceiptLine>& lines) {
    std::uint64_t total = 0;
    for (const auto& l : lines) total += l.sum;
    return total;
}

Payments PaymentsOf(std::uint64_t seed, std::uint32_t number, std::uint64_t total,
                    const std::vector<ReceiptLine>& lines) {
    Payments p;
    const std::uint64_t h = Mix(seed, kPaySalt + number) % 10;
    if (h < 6) {
        p.cash = total;
    } else if (h < 9) {
        p.card = total;
    } else {  // an advance paid earlier covers whole roubles of half the total
        // A total of 12345 gives 61 * 100 = 6100 in advance and 6245 by card. The card takes the
        // remainder, so the parts add up to the total; below 200 the advance is 0.
        p.prepaid = total / 200 * 100;
        p.card = total - p.prepaid;
    }
    for (const auto& l : lines) {
        switch (GoodsOf(l.kind).vat) {
            case kVat20:
                // VAT is rounded for each line and then added: two lines of 8990 at 10 % give 817
                // + 817 = 1634, while their joint sum would give 1635.
                p.vat20 += LineVat(l);
                break;
            case kVat10:
                p.vat10 += LineVat(l);
                break;
            case kVat0:
                p.sumVat0 += l.sum;
                break;
            case kNoVat:
                p.sumNoVat += l.sum;
                break;
        }
    }
    return p;
}

}  // namespace fnemu
