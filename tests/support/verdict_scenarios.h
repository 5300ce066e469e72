// The drives a technician meets, as virtual drives, with the verdict each must get: the card of
// the window and the summary of `tavrel-cli test` are checked against the same table. Dates are
// set relative to today, as a real drive's are when it is tested.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fnemu/scenario.h"
#include "scenario_files.h"
#include "tavrel/drive_verdict.h"

namespace verdict_scenarios {

// Today's local date plus `days`, as a moment of the drive (calendar seconds, no time zone).
inline fnemu::Moment Today(long days) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return fnemu::Moment(timegm(&local) + days * 86400);
}

struct Case {
    const char* what;
    std::function<void(fnemu::Scenario&)> edit;  // applied to a healthy drive
    tavrel::Verdict verdict;
    const char* title;
    // The reasons in their order, each given by its beginning (the day counts depend on today).
    std::vector<std::string> reasons;
};

// The default drive made healthy: valid for more than a year, nothing waiting for the operator.
inline fnemu::Scenario Healthy() {
    fnemu::Scenario s = scenario_files::Default();
    s.validTo = Today(400);
    s.operatorQueue.count = 0;
    return s;
}

inline fnemu::Scenario Make(const Case& c) {
    fnemu::Scenario s = Healthy();
    if (c.edit) c.edit(s);
    return s;
}

inline std::vector<Case> Cases() {
    fnemu::FaultRule silence;
    silence.kind = fnemu::FaultKind::Silence;
    fnemu::FaultRule unreadable;  // the document reads fail
    unreadable.kind = fnemu::FaultKind::AnswerCode;
    unreadable.command = 0x40;
    unreadable.code = 0x02;
    using tavrel::Verdict;
    return {
        {"healthy", {}, Verdict::Healthy, "Исправен", {}},
        {"expired",
         [](fnemu::Scenario& s) { s.validTo = Today(-20); },
         Verdict::Remarks,
         "Исправен, есть замечания",
         {"Срок действия ФН истёк 20 дн. назад ("}},
        {"expiring in 10 days",
         [](fnemu::Scenario& s) { s.validTo = Today(10); },
         Verdict::Remarks,
         "Исправен, есть замечания",
         {"Срок действия ФН заканчивается через 10 дн. ("}},
        {"a document waits for the operator since 2024",
         [](fnemu::Scenario& s) { s.operatorQueue.count = 1; },
         Verdict::Remarks,
         "Исправен, есть замечания",
         {"Документ ждёт отправки в ОФД "}},
        {"memory nearly full",
         [](fnemu::Scenario& s) {
             s.warnings = 0x04;
             s.memory.freePages = 100;
         },
         Verdict::Remarks,
         "Исправен, есть замечания",
         {"ПРЕДУПРЕЖДЕНИЕ, Память ФН близка к завершению!"}},
        {"the drive's own warning flags",
         [](fnemu::Scenario& s) { s.warnings = 0x09; },
         Verdict::Remarks,
         "Исправен, есть замечания",
         {"ФН сообщает: Срочная замена КС", "ФН сообщает: Превышено время ожидания ответа ОФД"}},
        {"the drive's critical-error flag",
         [](fnemu::Scenario& s) { s.warnings = 0x80; },
         Verdict::Faulty,
         "Неисправен",
         {"ФН сообщает: Критическая ошибка ФН"}},
        {"a fault bit, and expired too",
         [unreadable](fnemu::Scenario& s) {
             s.faults = {unreadable};
             s.validTo = Today(-20);
         },
         Verdict::Faulty,
         "Неисправен",
         {"Ошибка структуры константной области архива", "Срок действия ФН истёк 20 дн. назад ("}},
        {"no link",
         [silence](fnemu::Scenario& s) { s.faults = {silence}; },
         Verdict::NoLink,
         "Нет связи с ФН",
         {"Ошибка коммуникации с  ФН"}},
    };
}

// gtest names a case by its words, not by its bytes.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// Whether `actual` are the case's reasons, each beginning as the case says.
inline bool ReasonsMatch(const std::vector<std::string>& actual, const Case& c) {
    if (actual.size() != c.reasons.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!actual[i].starts_with(c.reasons[i])) return false;
    return true;
}

}  // namespace verdict_scenarios
