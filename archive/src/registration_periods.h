// The registration periods of a drive: which registration a document belongs to, and what that
// says about it (operator, autonomous mode, document format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quillet/types.h"

namespace sorrel {

struct RegPeriod {
    std::string ofdInn;    // operator's taxpayer number (tag 1017), trailing blanks removed
    ulong32 firstDoc = 0;  // number of the registration report that opens the period
    uchar mode = 0;        // operating-mode flags of the registration
    uchar ffd = 1;         // document format code (tag 1209; 2 is kept as 1)
    uchar ffdVersion = 0;  // tag 1209 as the registration carries it (2 = 1.05); 0 unknown
    uchar regNumber = 0;   // the registration's number on the drive (for its commands)
};

// What a lookup tells about one document.
struct PeriodOf {
    std::size_t index = 0;  // 1-based position of the period; 0 before the first registration
    uchar regNumber = 0;
    uchar ffd = 1;
    uchar ffdVersion = 0;     // what the period's records carry in tag 1209; 0 for none
    bool autonomous = false;  // documents of the period get no operator confirmation
    std::string ofdInn;
};

class RegistrationPeriods {
public:
    static constexpr uchar kAutonomousMode = 2;

    void Clear() { periods_.clear(); }
    // Appends a period; registrations come in ascending document order.
    void Add(RegPeriod period);
    // Closes the list after the drive's last document.
    void End(ulong32 lastDocNumber);
    // The period of document n: the entry p followed by q with p.firstDoc <= n < q.firstDoc.
    PeriodOf Find(ulong32 n) const;
    std::size_t Size() const { return periods_.size(); }  // with the end entry

    // The stored format code of a registration's tag 1209 value (2 is the same as 1).
    static uchar FormatCode(uchar tag1209) { return tag1209 == 2 ? 1 : tag1209; }

private:
    std::vector<RegPeriod> periods_;
};

}  // namespace sorrel
