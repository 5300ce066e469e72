// The drive's fiscal archive: listed documents, registration reports and a generated archive,
// computed on demand from the scenario (a 250,000-document archive costs no memory per document).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fnemu/scenario.h"

namespace fnemu {

// One document as the drive stores it.
struct Document {
    std::uint32_t number = 0;
    std::uint8_t type = 0;
    Moment dateTime = 0;
    std::uint32_t fp = 0;
    bool confirmed = false;
    Moment confirmTime = 0;
    std::array<std::uint8_t, 18> confirmData{};  // operator's sign (8), operator's INN (6 BCD), 0
    std::uint16_t shift = 0;                     // types 2, 5 (and the shift of a receipt)
    std::uint8_t operType = 0;
    std::uint64_t sum = 0;
    bool longForm = false;
    std::array<std::uint64_t, 11> amounts{};
    std::string text;     // long form: the text field (the cashier's name)
    std::string cashier;  // receipts: tag 1021
    std::uint16_t items = 0;  // receipts: item structures (tag 1059)
    std::uint16_t inShift = 0;  // receipts: the number within the shift (tag 1042); 0 = unknown
    std::array<std::uint8_t, 12> extra{};
    std::uint32_t uncnfCount = 0;
    Moment uncnfDate = 0;
    int registration = -1;  // types 1 and 11: index into Scenario::registrations
};

// What a shift closing report counts: the documents and receipts of its shift, and the receipts'
// totals by kind of operation (1 sale, 2 return of a sale).
struct ShiftCounts {
    std::uint32_t documents = 0, receipts = 0;
    std::array<std::uint32_t, 5> byOperation{};
    std::array<std::uint64_t, 5> totals{}, cash{}, card{}, prepaid{};
};

class Archive {
public:
    explicit Archive(const Scenario& s);

    std::uint32_t LastDocument() const { return s_.lastDocument; }
    // Nothing for numbers outside 1..LastDocument and for documents the scenario says are missing.
    std::optional<Document> Find(std::uint32_t number) const;
    // The registration whose period holds document `number` (the last one at or before it).
    const Registration* PeriodOf(std::uint32_t number) const;
    // Registration i (1-based); 0 = the last one.
    const Registration* RegistrationAt(std::uint32_t i) const;
    bool LongRegistrationAnswers(const Registration& r) const { return r.ffd >= 2; }
    // The shift that document `number` (a closing report) ends, from its opening on.
    ShiftCounts CountShift(std::uint32_t number) const;

    // State after the last document.
    std::uint16_t LastShift() const { return lastShift_; }
    bool ShiftOpen() const { return shiftOpen_; }
    std::uint16_t ReceiptsInShift() const { return receiptsInShift_; }
    Moment LastMoment() const { return lastMoment_; }

private:
    std::optional<Document> Generated(std::uint32_t number) const;
    Document FromListed(const ListedDocument& d) const;
    Document FromRegistration(std::uint32_t number, int index) const;
    void Confirm(Document& d) const;
    std::uint32_t Fp(std::uint32_t number) const;

    const Scenario& s_;
    std::uint32_t nonRegistration_ = 0;  // generated documents that are not registration reports
    std::uint32_t perShift_ = 2;
    std::uint16_t lastShift_ = 0;
    bool shiftOpen_ = false;
    std::uint16_t receiptsInShift_ = 0;
    Moment lastMoment_ = 0;
};

// The seed every generated value of the scenario comes from.
std::uint64_t SeedOf(const Scenario& s);

// Deterministic 64-bit mixing of a seed and a value (splitmix64).
std::uint64_t Mix(std::uint64_t seed, std::uint64_t value);

}  // namespace fnemu
