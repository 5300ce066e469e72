#include "tavrel/fleet_line.h"

#include "tavrel/verdicts.h"

namespace tavrel {

std::int64_t DaysBetween(std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kDay = 86400;
    const auto floorDay = [](std::int64_t s) { return s >= 0 ? s / kDay : (s - kDay + 1) / kDay; };
    return floorDay(to) - floorDay(from);
}

FleetLine ReadFleetLine(const store::DriveRow& d, std::int64_t today) {
    FleetLine f;
    if (const auto v = VerdictOfKey(d.lastVerdict)) {
        f.verdict = *v;
        f.title = VerdictTitle(*v);
    } else if (d.lastResultCode) {
        f.title = ResultCodeWords(*d.lastResultCode);  // a report kept before verdicts were
    } else {
        f.title = "нет отчёта о тесте";
    }
    if (d.validTo) f.daysLeft = DaysBetween(today, *d.validTo);
    if (d.waitingSince && d.waitingCount.value_or(0) > 0)
        f.waitingDays = DaysBetween(*d.waitingSince, today);
    if (d.lastNotifications) f.marking = d.lastNotifications->expected;
    return f;
}

}  // namespace tavrel
