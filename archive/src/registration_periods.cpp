#include "registration_periods.h"

#include <utility>

namespace sorrel {

void RegistrationPeriods::Add(RegPeriod period) {
    periods_.push_back(std::move(period));
}

void RegistrationPeriods::End(ulong32 lastDocNumber) {
    RegPeriod end;
    end.firstDoc = lastDocNumber + 1;
    periods_.push_back(std::move(end));
}

PeriodOf RegistrationPeriods::Find(ulong32 n) const {
    PeriodOf found;
    for (std::size_t i = 0; i + 1 < periods_.size(); ++i) {
        const RegPeriod& p = periods_[i];
        if (p.firstDoc <= n && n < periods_[i + 1].firstDoc) {
            found.index = i + 1;
            found.regNumber = p.regNumber;
            found.ffd = p.ffd;
            found.ffdVersion = p.ffdVersion;
            found.autonomous = (p.mode & kAutonomousMode) != 0;
            found.ofdInn = p.ofdInn;
            break;
        }
    }
    return found;
}

}  // namespace sorrel
