#include "archive.h"

#include <algorithm>

#include "receipt_content.h"

namespace fnemu {
namespace {

constexpr Moment kDefaultStart = 1704877200;  // 2024-01-10 09:00
constexpr std::uint32_t kStepSeconds = 120;   // between documents of one shift
// Cashiers take turns by shift; each name fits the 16 characters of a receipt's long form.
constexpr const char* kCashiers[] = {"Иванова А. С.",  "Петров И. И.",   "Сидорова Е. В.",
                                     "Кузнецов Д. А.", "Смирнова О. Н.", "Волкова Т. М."};

// A receipt's lines decide its total, and the total how it was paid.
void PriceReceipt(Document& d, std::uint64_t seed) {
    d.sum = LinesTotal(ReceiptLines(seed, d.number, d.items));
}

}  // namespace

std::uint64_t SeedOf(const Scenario& s) {
    return s.generator ? s.generator->seed : 1;
}

std::uint64_t Mix(std::uint64_t seed, std::uint64_t value) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + value + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Archive::Archive(const Scenario& s) : s_(s) {
    if (s_.generator) {
        std::uint32_t regs = 0;
        for (const auto& r : s_.registrations)
            if (r.document <= s_.generator->documents) ++regs;
        nonRegistration_ = s_.generator->documents - regs;
        const std::uint32_t shifts = s_.generator->shifts;
        perShift_ = std::max<std::uint32_t>(2, (nonRegistration_ + shifts - 1) / shifts);
    }
    // The state after the last document: walk back to the last shift opening or closing.
    std::uint16_t receipts = 0;
    bool moment = false;
    for (std::uint32_t n = s_.lastDocument; n >= 1 && s_.lastDocument - n < 200000; --n) {
        const auto d = Find(n);
        if (!d) continue;
        if (!moment) lastMoment_ = d->dateTime, moment = true;
        if (d->type == 2 || d->type == 5) {
            lastShift_ = d->shift;
            shiftOpen_ = d->type == 2;
            break;
        }
        if (d->type == 3 || d->type == 4 || d->type == 31 || d->type == 41) ++receipts;
    }
    receiptsInShift_ = shiftOpen_ ? receipts : 0;
}

const Registration* Archive::PeriodOf(std::uint32_t number) const {
    const Registration* found = nullptr;
    for (const auto& r : s_.registrations)
        if (r.document <= number) found = &r;
    return found;
}

const Registration* Archive::RegistrationAt(std::uint32_t i) const {
    if (s_.registrations.empty()) return nullptr;
    if (i == 0) return &s_.registrations.back();
    return i <= s_.registrations.size() ? &s_.registrations[i - 1] : nullptr;
}

std::uint32_t Archive::Fp(std::uint32_t number) const {
    return std::uint32_t(Mix(SeedOf(s_), number) >> 16);
}

std::optional<Document> Archive::Find(std::uint32_t number) const {
    if (number == 0 || number > s_.lastDocument) return std::nullopt;
    const auto& miss = s_.dataFaults.missingDocuments;
    if (std::find(miss.begin(), miss.end(), number) != miss.end()) return std::nullopt;
    std::optional<Document> d;
    auto listed =
        std::lower_bound(s_.documents.begin(), s_.documents.end(), number,
                         [](const ListedDocument& x, std::uint32_t n) { return x.number < n; });
    if (listed != s_.documents.end() && listed->number == number) {
        d = FromListed(*listed);
    } else {
        for (std::size_t i = 0; i < s_.registrations.size() && !d; ++i)
            if (s_.registrations[i].document == number) d = FromRegistration(number, int(i));
        if (!d) d = Generated(number);
    }
    if (d) Confirm(*d);
    return d;
}

std::optional<Document> Archive::Generated(std::uint32_t number) const {
    if (!s_.generator || number > s_.generator->documents) return std::nullopt;
    const ArchiveGenerator& g = *s_.generator;
    std::uint32_t regsBefore = 0;
    for (const auto& r : s_.registrations)
        if (r.document < number) ++regsBefore;
    const std::uint32_t j = number - 1 - regsBefore;
    const std::uint32_t shift = j / perShift_, pos = j % perShift_;
    Document d;
    d.number = number;
    d.fp = Fp(number);
    d.dateTime = (g.start ? g.start : kDefaultStart) + shift * 86400u + pos * kStepSeconds;
    std::uint32_t shiftNo = shift + 1;
    if (s_.dataFaults.shiftGapBy && shiftNo > s_.dataFaults.shiftGapAfter)
        shiftNo += s_.dataFaults.shiftGapBy;
    d.shift = std::uint16_t(shiftNo);
    if (pos == 0) {
        d.type = 2;
    } else if (pos == perShift_ - 1) {
        d.type = 5;
    } else {
        const std::uint64_t h = Mix(g.seed, number + 0x100000000ull);
        d.type = 3;
        d.operType = (h % 10 == 0) ? 2 : 1;                   // mostly sales, every tenth a return
        const std::uint32_t receipt = j - shift * perShift_;  // 1-based within the shift
        d.inShift = std::uint16_t(receipt);
        d.cashier = kCashiers[shiftNo % std::size(kCashiers)];
        d.items = number == g.documents && g.lastItems ? g.lastItems
                                                       : GeneratedLineCount(g.seed, number);
        PriceReceipt(d, g.seed);
        if (g.longEvery && receipt % g.longEvery == 0) {
            d.longForm = true;
            const auto lines = ReceiptLines(g.seed, number, d.items);
            const Payments p = PaymentsOf(g.seed, number, d.sum, lines);
            // The further amounts in the order of the long form: 1031, 1081, 1215, 1216, 1217,
            // 1102, 1103, 1104, 1105, 1106, 1107.
            d.amounts = {p.cash, p.card, p.prepaid, 0, 0, p.vat20, p.vat10, p.sumVat0, p.sumNoVat};
            d.text = d.cashier;
            for (std::size_t k = 0; k < d.extra.size(); ++k)
                d.extra[k] = std::uint8_t(h >> (k * 5));
        }
    }
    return d;
}

Document Archive::FromListed(const ListedDocument& l) const {
    Document d;
    d.number = l.number;
    d.type = l.type;
    d.dateTime = l.zeroDate ? 0
                 : l.dateTime
                     ? l.dateTime
                     : (s_.generator && s_.generator->start ? s_.generator->start : kDefaultStart) +
                           l.number * 60;
    d.fp = l.fp ? l.fp : Fp(l.number);
    d.shift = l.shift;
    d.operType = l.operType;
    d.sum = l.sum;
    d.longForm = l.longForm;
    d.amounts = l.amounts;
    d.text = l.text;
    d.cashier = l.text;
    d.items = l.items;
    const bool receipt = l.type == 3 || l.type == 4 || l.type == 31 || l.type == 41;
    if (receipt && l.items && !l.sum) PriceReceipt(d, SeedOf(s_));  // priced by its lines
    d.uncnfCount = l.uncnfCount;
    d.uncnfDate = l.uncnfDate;
    if (l.type == 1 || l.type == 11) {
        for (std::size_t i = 0; i < s_.registrations.size(); ++i)
            if (s_.registrations[i].document <= l.number) d.registration = int(i);
    }
    return d;
}

Document Archive::FromRegistration(std::uint32_t number, int index) const {
    const Registration& r = s_.registrations[std::size_t(index)];
    Document d;
    d.number = number;
    d.type = index == 0 ? 1 : 11;
    d.registration = index;
    d.fp = r.fp ? r.fp : Fp(number);
    if (r.dateTime) {
        d.dateTime = r.dateTime;
    } else {  // just before the document that follows it
        const Moment start =
            s_.generator && s_.generator->start ? s_.generator->start : kDefaultStart;
        const std::uint32_t j = number - 1 - std::uint32_t(index);
        d.dateTime = start + (j / perShift_) * 86400u + (j % perShift_) * kStepSeconds - 30;
    }
    return d;
}

ShiftCounts Archive::CountShift(std::uint32_t number) const {
    ShiftCounts c{.documents = 1};  // the closing report itself
    const std::uint64_t seed = SeedOf(s_);
    // A shift of a generated archive is at most some thousands of documents; the walk stops there.
    for (std::uint32_t n = number - 1; n >= 1 && number - n < 20000; --n) {
        const auto d = Find(n);
        if (!d) continue;
        if (d->type == 5) break;  // the previous shift's end: this one lacks its opening
        ++c.documents;
        if (d->type == 2) break;
        if (!(d->type == 3 || d->type == 4 || d->type == 31 || d->type == 41)) continue;
        ++c.receipts;
        const std::size_t op = d->operType < c.totals.size() ? d->operType : 0;
        const Payments p = PaymentsOf(seed, n, d->sum, ReceiptLines(seed, n, d->items));
        ++c.byOperation[op];
        c.totals[op] += d->sum;
        c.cash[op] += p.cash;
        c.card[op] += p.card;
        c.prepaid[op] += p.prepaid;
    }
    return c;
}

void Archive::Confirm(Document& d) const {
    const Registration* period = PeriodOf(d.number);
    bool confirmed = !(period && (period->mode & 2));  // autonomous mode: no operator
    if (s_.generator && s_.generator->unconfirmedEvery &&
        d.number % s_.generator->unconfirmedEvery == 0)
        confirmed = false;
    for (const auto& [from, to] : s_.dataFaults.unconfirmed)
        if (d.number >= from && d.number <= to) confirmed = false;
    if (s_.operatorQueue.count && d.number >= s_.operatorQueue.firstDocument) confirmed = false;
    auto listed =
        std::lower_bound(s_.documents.begin(), s_.documents.end(), d.number,
                         [](const ListedDocument& x, std::uint32_t n) { return x.number < n; });
    if (listed != s_.documents.end() && listed->number == d.number && listed->confirmed)
        confirmed = *listed->confirmed;
    d.confirmed = confirmed;
    if (!confirmed) return;
    const std::uint64_t h = Mix(SeedOf(s_) ^ 0xC0FF1Eu, d.number);
    d.confirmTime = d.dateTime + 20 + std::uint32_t(h % 40);
    for (int i = 0; i < 8; ++i) d.confirmData[std::size_t(i)] = std::uint8_t(h >> (8 * i));
    // The operator's taxpayer number as 12 packed decimal digits, blanks as the nibble F.
    std::string inn = period ? period->ofdInn : std::string();
    inn.resize(12, ' ');
    for (int i = 0; i < 6; ++i) {
        auto nib = [](char c) {
            return c >= '0' && c <= '9' ? std::uint8_t(c - '0') : std::uint8_t(0xF);
        };
        d.confirmData[std::size_t(8 + i)] =
            std::uint8_t(nib(inn[std::size_t(2 * i)]) << 4 | nib(inn[std::size_t(2 * i + 1)]));
    }
}

}  // namespace fnemu
