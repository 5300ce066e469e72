// The verdict on a drive: what a technician reads first. It is a reading of the result code and
// of the drive's own figures (validity, the operator queue, its warning flags, registrations
// left), never of the result code alone: a drive whose code is clean can still be expired or
// hold documents the operator never received. The report summary judges a fresh or saved
// report with it; the store judges the facts it kept of a report the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"

namespace tavrel {

enum class Verdict {
    Healthy,  // nothing found
    Remarks,  // works, but something asks for the technician's attention
    Faulty,   // a fault bit of the result code, or the drive's own critical-error flag
    NoLink,   // the drive did not answer, or none was connected
    Unknown,  // the document carries no readable result code
};

// "Исправен", "Исправен, есть замечания", "Неисправен", "Нет связи с ФН", "Результат неизвестен".
std::string_view VerdictTitle(Verdict verdict);
// A stable word for machine readers: "ok", "remarks", "fault", "no-link", "unknown".
std::string_view VerdictKey(Verdict verdict);
// The verdict of such a word; nothing for any other text.
std::optional<Verdict> VerdictOfKey(std::string_view key);

// Thresholds of the remarks.
inline constexpr long kExpiryNoticeDays = 30;     // validity ends within this many days
inline constexpr long kOperatorLimitDays = 30;    // a document may wait this long for the operator
inline constexpr long kFewRegistrationsLeft = 2;  // this many or fewer registrations left

// The drive's warning flag: its memory is nearly full.
inline constexpr unsigned kFlagMemoryFull = 0x04;

// What the verdict is read from. A figure the drive did not tell is left empty and judged
// neither way.
struct DriveCondition {
    ulong32 resultCode = 0;
    std::optional<int> phase;              // life phase code
    std::optional<unsigned> warningFlags;  // the drive's warning flags (status query)
    std::optional<long> validityDaysLeft;  // negative once expired
    std::string validTo;                   // the end of validity as the technician reads it
    std::optional<long> operatorWaitDays;  // age of the oldest document waiting for the operator
    std::optional<long> registrationsLeft;
    std::optional<long> registrationsTotal;
};

struct VerdictReason {
    bool fault = false;  // a fault; otherwise a remark
    std::string text;
    bool operator==(const VerdictReason&) const = default;
};

struct DriveVerdict {
    Verdict verdict = Verdict::Unknown;
    std::vector<VerdictReason> reasons;  // faults first, each in words
};

// The verdict of a drive that answered. A result code with the no-link bit gives NoLink.
DriveVerdict JudgeDrive(const DriveCondition& drive);

}  // namespace tavrel
