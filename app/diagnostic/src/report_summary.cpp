#include "tavrel/report_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "dokar/name_lists.h"
#include "quillet/datetime.h"
#include "quillet/formats.h"
#include "tavrel/report_values.h"

namespace tavrel {

namespace {

// The whole trimmed text must be one number: "12 " gives 12, "12a" gives nothing. from_chars takes
// a leading minus but neither a plus nor a "0x" prefix, so callers check for negative values
// themselves.
std::optional<long long> Number(const std::optional<std::string>& text, int base = 10) {
    if (!text) return std::nullopt;
    const std::string t = TrimText(*text);
    long long v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// "YYYYMMDD" or "YYYYMMDDHHMM"; nothing for the placeholders and anything unreadable.
std::optional<TDateTime> ReportDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string t = TrimText(*text);
    if (t.size() != 8 && t.size() != 12) return std::nullopt;
    int parts[5] = {0, 0, 0, 0, 0};
    const int widths[5] = {4, 2, 2, 2, 2};
    std::size_t pos = 0;
    // An 8-character text stops the loop after the day and leaves hour and minute at 0.
    // "202403151230" fills 2024, 3, 15, 12, 30.
    for (int i = 0; i < 5 && pos < t.size(); ++i) {
        const auto r = std::from_chars(t.data() + pos, t.data() + pos + widths[i], parts[i]);
        // Each part must use up its full width, so a stray character inside the text rejects the
        // whole date.
        if (r.ec != std::errc{} || r.ptr != t.data() + pos + widths[i]) return std::nullopt;
        pos += std::size_t(widths[i]);
    }
    quillet::DateTimeFields f;
    f.year = parts[0], f.month = parts[1], f.day = parts[2], f.hour = parts[3], f.minute = parts[4];
    TDateTime value;
    if (!quillet::TryEncodeDateTime(f, value)) return std::nullopt;
    return value;
}

// Counts calendar days, not spans of 24 hours: both sides are floored first, so 23:50 to 00:10 of
// the next day is 1. The result is negative when `to` falls on an earlier day.
long DaysBetween(TDateTime from, TDateTime to) {
    return long(std::floor(to.Val) - std::floor(from.Val));
}

std::string Date(TDateTime value) {
    return quillet::FormatDateTime("DD/MM/YYYY", value);
}

std::string DateTime(TDateTime value) {
    return quillet::FormatDateTime("DD/MM/YYYY HH:NN", value);
}

// The format version of a drive's code; 2 (1.05) has no name in the common list.
std::string FormatName(long long code) {
    if (code == 2) return "1.05";
    // The range check comes before the narrowing cast. A code outside 1 to 255, or one without a
    // name, is shown as its number, so the text is never empty.
    std::string name = code > 0 && code < 256 ? getFFDName(std::int32_t(code)) : "";
    return name.empty() ? "код " + std::to_string(code) : name;
}

// "1.05 (код 2)": the name with the code the protocol text prints.
std::string FormatNameAndCode(long long code) {
    const std::string name = FormatName(code);
    return name.starts_with("код ") ? name : name + " (код " + std::to_string(code) + ")";
}

// A figure without a value also has no amount and no limit; the reason takes the place of the
// value.
SummaryFigure NotRead(const char* label, const char* why = "не считано") {
    return {label, why, FigureState::NotRead, std::nullopt, std::nullopt};
}

SummaryFigure NotApplicable(const char* label, const char* why) {
    return {label, why, FigureState::NotApplicable, std::nullopt, std::nullopt};
}

// What the summary needs of the document, read once.
struct Sections {
    pugi::xml_node root, state, regHist, crypto, ofd;
    std::optional<long long> phase;
    std::optional<TDateTime> tested;
    ulong32 code = 0;
    MemoryPages pages;
};

constexpr const char* kValidity = "Срок действия ФН";
constexpr const char* kRegistrations = "Регистрации";
constexpr const char* kMemory = "Память ФН";
constexpr const char* kOperator = "Документы для ОФД";

SummaryFigure Validity(const Sections& s) {
    if (!s.regHist) return NotRead(kValidity);
    if (s.phase && *s.phase <= 1) return NotApplicable(kValidity, "начнётся с регистрации ККТ");
    if (s.phase && *s.phase == 15) return NotApplicable(kValidity, "архив ФН закрыт");
    const auto validTo = ReportDate(ChildText(s.regHist, "DateTime"));
    if (!validTo) return NotRead(kValidity, "дата окончания не сообщена");
    if (!s.tested) return {kValidity, "до " + Date(*validTo), FigureState::Ok, {}, {}};

    SummaryFigure f{kValidity, {}, FigureState::Ok, {}, {}};
    const long left = DaysBetween(*s.tested, *validTo);
    // The whole period runs from the first registration to the end of validity.
    const auto registered = ReportDate(ChildText(s.regHist.child("MainReg"), "DateTime"));
    std::string whole;
    if (registered && *registered < *validTo) {
        f.limit = DaysBetween(*registered, *validTo);
        f.amount = std::clamp(left, 0L, *f.limit);
        whole = " из " + std::to_string(*f.limit);
    }
    if (left < 0) {
        f.value = "истёк " + std::to_string(-left) + " дн. назад (" + Date(*validTo) + ")";
        f.state = FigureState::Attention;
    } else {
        f.value = "осталось " + std::to_string(left) + whole + " дн. (до " + Date(*validTo) + ")";
        if (left <= kExpiryNoticeDays) f.state = FigureState::Attention;
    }
    return f;
}

SummaryFigure Registrations(const Sections& s) {
    if (!s.regHist) return NotRead(kRegistrations);
    const auto made = Number(ChildText(s.regHist, "RegCount"));
    const auto left = Number(ChildText(s.regHist, "RegCountRest"));
    if (!made || !left || *made < 0 || *left < 0) return NotRead(kRegistrations);
    SummaryFigure f{kRegistrations, {}, FigureState::Ok, long(*left), long(*made + *left)};
    f.value = "осталось " + std::to_string(*left) + " из " + std::to_string(*made + *left);
    const bool closed = s.phase && (*s.phase == 7 || *s.phase == 15);
    if (*left <= kFewRegistrationsLeft && !closed) f.state = FigureState::Attention;
    return f;
}

// The free pages the drive told, "свободно 100 стр. архива, 60 стр. для ОФД"; empty when the
// test did not read them.
std::string FreePages(const MemoryPages& pages) {
    std::string text;
    if (pages.archive) text = std::to_string(*pages.archive) + " стр. архива";
    if (pages.operatorArea)
        text += (text.empty() ? "" : ", ") + std::to_string(*pages.operatorArea) + " стр. для ОФД";
    return text.empty() ? text : "свободно " + text;
}

SummaryFigure Memory(const Sections& s) {
    const auto flags = Number(ChildText(s.state, "Flags"));
    if (!flags) return NotRead(kMemory);
    // The drive counts its free pages for us only when it flags its memory as nearly full.
    if ((*flags & kFlagMemoryFull) == 0) return {kMemory, "ФН не отмечает заполнение", FigureState::Ok, {}, {}};
    const std::string pages = FreePages(s.pages);
    if (s.code & result::kWarnMemoryNearlyFull)
        return {kMemory,
                "почти заполнена: " + (pages.empty()
                                           ? "меньше 128 свободных страниц архива или 64 для ОФД"
                                           : pages + " (нужно не меньше 128 и 64)"),
                FigureState::Attention,
                {},
                {}};
    return {kMemory,
            "ФН отмечает заполнение, счётчики страниц его не подтверждают" +
                (pages.empty() ? "" : " (" + pages + ")"),
            FigureState::Attention,
            {},
            {}};
}

SummaryFigure OperatorQueue(const Sections& s) {
    if (!s.state) return NotRead(kOperator);
    if (s.phase && *s.phase <= 1) return NotApplicable(kOperator, "ФН не зарегистрирован");
    // The kArchiveMissingDoc bit tells the two cases apart. UnreadSections tests the same bit, so
    // change both together.
    if (!s.ofd) {
        // The message read failed, or the drive had nothing waiting.
        if (s.code & result::kArchiveMissingDoc) return NotRead(kOperator);
        return {kOperator, "нет", FigureState::Ok, {}, {}};
    }
    const auto count = Number(ChildText(s.ofd, "MessCount"));
    const auto oldest = ReportDate(ChildText(s.ofd, "DateTime"));
    SummaryFigure f{kOperator, count ? std::to_string(*count) : "?", FigureState::Ok, {}, {}};
    if (oldest) {
        f.value += ", первый от " + DateTime(*oldest);
        if (s.tested) {
            // A document from 1 March tested on 1 April has waited 31 days and is flagged; on 31
            // March it would be 30 and still Ok.
            const long waiting = DaysBetween(*oldest, *s.tested);
            f.value += " (ждёт " + std::to_string(waiting) + " дн. из " +
                       std::to_string(kOperatorLimitDays) + " допустимых)";
            if (waiting > kOperatorLimitDays) f.state = FigureState::Attention;
        }
    }
    return f;
}

std::vector<std::string> UnreadSections(const Sections& s) {
    std::vector<std::string> unread;
    if (!s.state) {
        // The status queries failed: everything built on them was skipped.
        unread = {"текущее состояние ФН", "последний документ", "история регистраций"};
    } else {
        // A missing LastDoc counts as unread only when the drive reports a nonzero document
        // number; with zero there was no document to read.
        if (Number(ChildText(s.state, "DocNum")).value_or(0) != 0 && !s.root.child("LastDoc"))
            unread.push_back("последний документ");
        if (!s.regHist) unread.push_back("история регистраций");
    }
    if (s.regHist) {
        const long long made = Number(ChildText(s.regHist, "RegCount")).value_or(0);
        // The first registration is MainReg and the following ones are numbered from ReReg_01,
        // hence i - 1. A count of 3 looks for MainReg, ReReg_01 and ReReg_02. The cap of 99 keeps
        // a corrupt count from flooding the list.
        for (long long i = 1; i <= made && i <= 99; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "ReReg_%02lld", i - 1);
            if (s.regHist.child(i == 1 ? "MainReg" : name)) continue;
            unread.push_back(i == 1 ? std::string("регистрация")
                                    : "перерегистрация № " + std::to_string(i - 1));
        }
    }
    if (s.phase && *s.phase > 1) {
        // One absent element of these four is enough to call the section partial.
        const bool whole = s.crypto && s.crypto.child("FNNum") && s.crypto.child("DocNum") &&
                           s.crypto.child("SessNum") && s.crypto.child("DateTime");
        if (!s.crypto)
            unread.push_back("данные КС");
        else if (!whole)
            unread.push_back("данные КС (частично)");
        if (!s.ofd && (s.code & result::kArchiveMissingDoc)) unread.push_back("сообщение для ОФД");
    }
    const struct {
        const char* element;
        const char* name;
    } areas[] = {{"LogArea", "лог-область ФН"},
                 {"SaveArea", "область сохранения ФН"},
                 {"LastErrs", "последние ошибки ФН"}};
    for (const auto& a : areas)
        if (!s.root.child(a.element)) unread.push_back(a.name);
    return unread;
}

// The protocol's codes of the shift and the last document in words, each with its code.
std::vector<std::string> StateLines(const Sections& s) {
    std::vector<std::string> lines;
    const auto shift = Number(ChildText(s.state, "SessState"));
    if (shift) {
        const auto number = Number(ChildText(s.state, "SessNum"));
        const std::string which = number ? "Смена № " + std::to_string(*number) : "Смена";
        const char* words = *shift == 0 ? " закрыта" : *shift == 1 ? " открыта" : "";
        // The code as the protocol line "Состояние смены: 0x…" prints it.
        lines.push_back(which + words + " (состояние 0x" + std::to_string(*shift) + ")");
    }
    const pugi::xml_node last = s.root.child("LastDoc");
    const auto type = Number(ChildText(last, "DocType"));
    if (type) {
        const auto number = Number(ChildText(last, "DocNum"));
        std::string line = "Последний документ" +
                           (number ? " № " + std::to_string(*number) : std::string()) + ": " +
                           dokar::ListText(dokar::kListDocumentTypes, 10, std::int32_t(*type)) +
                           " (тип " + std::to_string(*type) + ")";
        if (const auto confirmed = Number(ChildText(last, "ConfirmSign")))
            line += std::string(*confirmed ? ", подтверждён ОФД" : ", не подтверждён ОФД") +
                    " (признак " + std::to_string(*confirmed) + ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

// The figures the verdict is read from (the registrations as their figure counted them).
DriveCondition Condition(const Sections& s, const SummaryFigure& regs) {
    DriveCondition d;
    d.resultCode = s.code;
    if (s.phase) d.phase = int(*s.phase);
    if (const auto flags = Number(ChildText(s.state, "Flags"))) d.warningFlags = unsigned(*flags);
    const auto validTo = ReportDate(ChildText(s.regHist, "DateTime"));
    if (validTo && s.tested) {
        d.validityDaysLeft = DaysBetween(*s.tested, *validTo);
        d.validTo = Date(*validTo);
    }
    const auto oldest = ReportDate(ChildText(s.ofd, "DateTime"));
    if (oldest && s.tested) d.operatorWaitDays = DaysBetween(*oldest, *s.tested);
    if (regs.amount && regs.limit) {
        d.registrationsLeft = *regs.amount;
        d.registrationsTotal = *regs.limit;
    }
    return d;
}

}  // namespace

ReportSummary SummarizeReport(const ReportDocument& report, const MemoryPages& pages) {
    ReportSummary summary;
    Sections s;
    s.root = report.Root();
    if (!s.root) return summary;
    summary.fnNumber = TrimText(ChildText(s.root, "FNFctNum").value_or(""));

    const auto code = Number(ChildText(s.root, "FNResultCode"), 16);
    const bool present = ChildText(s.root, "FNPresent").value_or("1") != "0";
    if (!present) {
        summary.verdict = Verdict::NoLink;
        summary.reasons.push_back({true, "ФН не подключен"});
        return summary;
    }
    if (!code || *code < 0 || *code > 0xFFFFFFFFLL) return summary;
    s.code = ulong32(*code);
    s.pages = pages;
    summary.resultCode = s.code;

    if ((s.code & result::kNoLink) || !s.root.child("FNVersion")) {
        DriveCondition silent;
        silent.resultCode = result::kNoLink;
        const DriveVerdict v = JudgeDrive(silent);
        summary.verdict = v.verdict;
        summary.reasons = v.reasons;
        for (const char* label : {kValidity, kRegistrations, kMemory, kOperator})
            summary.figures.push_back(NotRead(label, "нет связи"));
        return summary;
    }

    s.state = s.root.child("FNCurState");
    s.regHist = s.root.child("RegHist");
    s.crypto = s.root.child("VERESKData");
    s.ofd = s.root.child("LastOFDMessage");
    s.phase = Number(ChildText(s.state, "LivePhaze"));
    s.tested = ReportDate(ChildText(s.root, "ErrDate"));

    if (s.phase) summary.phase = std::string(PhaseName(uchar(*s.phase & 0xFF)));
    if (s.phase && summary.phase.empty()) summary.phase = "фаза " + std::to_string(*s.phase);
    const auto ffdCurrent = Number(ChildText(s.state, "FFDVerCur"));
    const auto ffdDrive = Number(ChildText(s.state, "FFDVerFN"));
    if (ffdCurrent) {
        summary.formatVersion =
            *ffdCurrent == 0 ? "ФФД не выбран (код 0)" : "ФФД " + FormatNameAndCode(*ffdCurrent);
        if (ffdDrive) summary.formatVersion += ", ФН поддерживает " + FormatName(*ffdDrive);
    }
    summary.state = StateLines(s);

    const SummaryFigure registrations = Registrations(s);
    summary.figures = {Validity(s), registrations, Memory(s), OperatorQueue(s)};
    summary.unread = UnreadSections(s);
    DriveVerdict v = JudgeDrive(Condition(s, registrations));
    summary.verdict = v.verdict;
    summary.reasons = std::move(v.reasons);
    return summary;
}

}  // namespace tavrel
