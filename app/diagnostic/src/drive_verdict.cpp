/*
 * Turns a drive's result code and its figures into one verdict with a list of reasons in words.
 * JudgeDrive gathers faults and remarks in separate lists, and the lists alone decide the verdict:
 * one fault makes the drive faulty, remarks alone give the middle grade. A missing link ends the
 * judgement at once. Figures that are not known are skipped. The verdict also has a title for
 * people and a short key that can be turned back into the verdict.
 */
#include "tavrel/drive_verdict.h"

#include "dokar/name_lists.h"
#include "tavrel/verdicts.h"

namespace tavrel {

namespace {

constexpr unsigned kFlagCriticalError = 0x80;

// An unknown phase counts as fiscal mode and as registered, but not as closed, so a missing phase
// never switches a check off.
bool InFiscalMode(const DriveCondition& d) {
    return !d.phase || *d.phase == 3;
}
bool Registered(const DriveCondition& d) {
    return !d.phase || *d.phase > 1;
}
bool Closed(const DriveCondition& d) {
    return d.phase && (*d.phase == 7 || *d.phase == 15);
}

std::string Days(long n) {
    return std::to_string(n) + " дн.";
}

std::string When(const DriveCondition& d) {
    return d.validTo.empty() ? std::string() : " (" + d.validTo + ")";
}

// The drive's own flags in its own words; the critical error is a fault, the others remarks.
void FlagReasons(const DriveCondition& d, std::vector<VerdictReason>& faults,
                 std::vector<VerdictReason>& remarks) {
    if (!d.warningFlags) return;
    for (const dokar::NameEntry& e : dokar::kWarningFlags) {
        // Each set flag gives one reason; unknown flags were left above without any.
        if ((*d.warningFlags & e.value) == 0) continue;
        // The page counts confirmed the memory flag: the result code's warning says it already.
        if (e.value == kFlagMemoryFull && (d.resultCode & result::kWarnMemoryNearlyFull)) continue;
        VerdictReason r{e.value == kFlagCriticalError, "ФН сообщает: " + std::string(e.name)};
        (r.fault ? faults : remarks).push_back(std::move(r));
    }
}

}  // namespace

std::string_view VerdictTitle(Verdict verdict) {
    // In the order of the enumeration.
    constexpr std::string_view kTitles[] = {"Исправен", "Исправен, есть замечания", "Неисправен",
                                            "Нет связи с ФН", "Результат неизвестен"};
    return kTitles[std::size_t(verdict)];
}

namespace {
// Must follow the order of the Verdict enumeration: VerdictKey indexes by it and VerdictOfKey
// casts the position back.
constexpr std::string_view kKeys[] = {"ok", "remarks", "fault", "no-link", "unknown"};
}  // namespace

std::string_view VerdictKey(Verdict verdict) {
    return kKeys[std::size_t(verdict)];
}

// Exact match only; an unlisted key gives nothing, not Verdict::Unknown or another default.
std::optional<Verdict> VerdictOfKey(std::string_view key) {
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (kKeys[i] == key) return Verdict(i);
    return std::nullopt;
}

DriveVerdict JudgeDrive(const DriveCondition& d) {
    DriveVerdict v;
    // Without a link the other figures say nothing, so this is the only reason given.
    if (d.resultCode & result::kNoLink) {
        v.verdict = Verdict::NoLink;
        v.reasons.push_back({true, std::string(ResultBitName(result::kNoLink))});
        return v;
    }
    std::vector<VerdictReason> faults, remarks;
    for (std::string_view name : ResultCodeNames(d.resultCode & result::kFaultMask))
        faults.push_back({true, std::string(name)});

    if (InFiscalMode(d) && d.validityDaysLeft) {
        // Negative means past: -3 is reported as expired 3 days ago, 0 as ending today. More days
        // than kExpiryNoticeDays give no remark.
        const long left = *d.validityDaysLeft;
        if (left < 0)
            remarks.push_back(
                {false, "Срок действия ФН истёк " + Days(-left) + " назад" + When(d)});
        else if (left == 0)
            remarks.push_back({false, "Срок действия ФН заканчивается сегодня" + When(d)});
        else if (left <= kExpiryNoticeDays)
            remarks.push_back(
                {false, "Срок действия ФН заканчивается через " + Days(left) + When(d)});
    }
    // Strictly more than the limit; a wait of exactly kOperatorLimitDays passes.
    if (Registered(d) && d.operatorWaitDays && *d.operatorWaitDays > kOperatorLimitDays)
        remarks.push_back({false, "Документ ждёт отправки в ОФД " + Days(*d.operatorWaitDays) +
                                      " (допустимо " + Days(kOperatorLimitDays) + ")"});
    FlagReasons(d, faults, remarks);
    for (std::string_view name : ResultCodeNames(d.resultCode & result::kWarningMask))
        remarks.push_back({false, std::string(name)});
    // A closed drive needs no further registrations, so a low count is mentioned only for the
    // others.
    if (!Closed(d) && d.registrationsLeft && *d.registrationsLeft <= kFewRegistrationsLeft) {
        const std::string of =
            d.registrationsTotal ? " из " + std::to_string(*d.registrationsTotal) : "";
        remarks.push_back(
            {false, *d.registrationsLeft == 0
                        ? "Регистрации ФН исчерпаны (0" + of + ")"
                        : "Осталось регистраций ФН: " + std::to_string(*d.registrationsLeft) + of});
    }

    v.verdict = !faults.empty()    ? Verdict::Faulty
                : !remarks.empty() ? Verdict::Remarks
                                   : Verdict::Healthy;
    // Faults come first in the list, remarks after them, each in the order found.
    v.reasons = std::move(faults);
    v.reasons.insert(v.reasons.end(), std::make_move_iterator(remarks.begin()),
                     std::make_move_iterator(remarks.end()));
    return v;
}

}  // namespace tavrel
