// A drive's line of the fleet: its latest test's verdict in words and its figures counted to a
// day, as `tavrel-cli store fleet` and the window's fleet table show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/store.h"
#include "tavrel/drive_verdict.h"

namespace tavrel {

struct FleetLine {
    std::optional<Verdict> verdict;  // none: no report, or one kept before verdicts were
    std::string title;               // the verdict in words (or the old report's code in words)
    std::optional<std::int64_t> daysLeft;     // to the end of validity, negative once ended
    std::optional<std::int64_t> waitingDays;  // the oldest document's wait, while any waits
    std::optional<std::int64_t> marking;  // notifications held at the latest notification download
};

// Whole days from `from` to `to`, both calendar seconds of local time as the store keeps them.
std::int64_t DaysBetween(std::int64_t from, std::int64_t to);

// The line of drive `d` on the day `today` (calendar seconds of its midnight).
FleetLine ReadFleetLine(const store::DriveRow& d, std::int64_t today);

}  // namespace tavrel
