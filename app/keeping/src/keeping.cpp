#include "tavrel/keeping.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tavrel/documents/viewer.h"
#include "tavrel/report_document.h"
#include "tavrel/report_summary.h"
#include "tavrel/report_values.h"
#include "tavrel/verdicts.h"

namespace tavrel::keeping {

namespace {

// A report's test date "YYYYMMDDHHMM" as seconds since 1970 (local time, as the documents keep
// theirs); 0 when it is not a date.
std::int64_t ReportSeconds(const std::string& text) {
    if (text.size() < 8) return 0;
    auto digits = [&](std::size_t at, std::size_t n) {
        int value = 0;
        for (std::size_t i = at; i < at + n && i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    int y = digits(0, 4), m = digits(4, 2), d = digits(6, 2);
    int hh = text.size() >= 12 ? digits(8, 2) : 0, mm = text.size() >= 12 ? digits(10, 2) : 0;
    if (y < 0 || m < 0 || d < 0 || hh < 0 || mm < 0) return 0;
    using namespace std::chrono;
    year_month_day ymd{year(y), month(unsigned(m)), day(unsigned(d))};
    if (!ymd.ok()) return 0;
    return sys_days(ymd).time_since_epoch().count() * 86400LL + hh * 3600 + mm * 60;
}

// Whether the file starts like an XML document (after an optional byte order mark).
bool LooksLikeXml(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    std::string_view s(head, std::size_t(in.gcount()));
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    return s.starts_with("<");
}

// A report is an XML document; an archive or notification file is told by its header (whose
// first field, the file name, may well start with '<').
bool IsReport(const std::filesystem::path& file) {
    sorrel::reader::FileReader reader;
    if (reader.Open(file) == sorrel::reader::ReadStatus::Ok && !reader.FileHeader().fnNumber.empty())
        return false;
    return LooksLikeXml(file);
}

// The verdict of the report, as the summary reads it, and the figures a fleet is watched by.
void FleetFacts(const ReportDocument& report, store::ReportFacts& facts) {
    const ReportSummary summary = SummarizeReport(report);
    facts.verdict = VerdictKey(summary.verdict);
    for (const VerdictReason& r : summary.reasons)
        facts.reasons += (facts.reasons.empty() ? "" : "\n") + r.text;
    const auto seconds = [](const std::optional<std::string>& text) -> std::optional<std::int64_t> {
        const std::int64_t s = text ? ReportSeconds(TrimText(*text)) : 0;
        return s != 0 ? std::optional(s) : std::nullopt;
    };
    // A figure the report does not carry (its section was not read) stays unknown.
    const auto number = [](const std::optional<std::string>& text) -> std::optional<std::int64_t> {
        if (!text) return std::nullopt;
        const std::string t = TrimText(*text);
        std::int64_t value = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
        if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
        return value;
    };
    const pugi::xml_node regHist = report.Root().child("RegHist");
    facts.validTo = seconds(ChildText(regHist, "DateTime"));
    facts.registrationsLeft = number(ChildText(regHist, "RegCountRest"));
    const pugi::xml_node ofd = report.Root().child("LastOFDMessage");
    facts.waitingSince = seconds(ChildText(ofd, "DateTime"));
    facts.waitingCount = number(ChildText(ofd, "MessCount"));
    const pugi::xml_node state = report.Root().child("FNCurState");
    facts.ffdCurrent = number(ChildText(state, "FFDVerCur"));
    facts.ffdDrive = number(ChildText(state, "FFDVerFN"));
    if (const auto flags = number(ChildText(state, "Flags")))
        facts.memoryLow = (*flags & kFlagMemoryFull) != 0;
}

bool AddReport(store::Store& store, const std::filesystem::path& file,
               const documents::CertificateConstant& constant, store::ImportResult& result) {
    result = store::ImportResult{};
    result.kind = "report";
    documents::CheckedFile checked = documents::CheckDocumentFile(file.string(), constant);
    if (!checked.valid) {
        result.reason = "сертификат отчёта недействителен (" + checked.reason + ")";
        return true;
    }
    ReportDocument report;
    if (!report.LoadXml(checked.xml) || !report.Root()) {
        result.reason = "это не отчёт о тестировании ФН";
        return true;
    }
    auto header = [&](HeaderField field) { return report.HeaderText(field).value_or(""); };
    store::ReportFacts facts;
    facts.fnNumber = header(HeaderField::FNFctNum);
    facts.regNumber = header(HeaderField::KKMNum);
    facts.userInn = header(HeaderField::OrgUserINN);
    facts.faultDate = ReportSeconds(header(HeaderField::ErrDate));
    facts.organisation = header(HeaderField::OrgCTOName);
    facts.userName = header(HeaderField::OrgUserName);
    facts.technician = header(HeaderField::Person);
    // Eight hexadecimal digits; anything else would be kept as another code.
    std::string code = ChildText(report.Root(), "FNResultCode").value_or("");
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(code.c_str(), &end, 16);
    if (code.empty() || code.size() > 8 || *end != '\0' || errno != 0 ||
        code.find_first_of("+- ") != std::string::npos) {
        result.reason = "код результата в отчёте — не восемь шестнадцатеричных цифр";
        return true;
    }
    facts.resultCode = ulong32(value);
    for (std::string_view name : ResultCodeNames(facts.resultCode)) {
        if (!facts.resultNames.empty()) facts.resultNames += '\n';
        facts.resultNames += name;
    }
    FleetFacts(report, facts);
    return store.AddReport(file, facts, result);
}

}  // namespace

store::Location StoreLocation(const TAppOptions& options, const std::string& url) {
    store::Location location = store::ParseLocation(url.empty() ? options.StoreUrl : url);
    if (location.engine != store::Location::Engine::Postgres || options.StorePassword.empty())
        return location;
    // The saved password goes only to the store it was saved for, as a ~/.pgpass line would;
    // PGPASSWORD, set on purpose for this run, and libpq's own sources win for any other.
    const std::string scope = options.StorePasswordFor.value_or(store::PasswordScope(options.StoreUrl));
    if (std::getenv("PGPASSWORD") == nullptr && !scope.empty() &&
        store::PasswordScope(location.target) == scope)
        location.password = options.StorePassword;
    return location;
}

bool AddFile(store::Store& store, const std::filesystem::path& file,
             const documents::CertificateConstant& constant, store::ImportResult& result,
             const store::Progress& progress) {
    if (IsReport(file)) return AddReport(store, file, constant, result);
    return store.AddFile(file, result, progress);
}

KeepOutcome KeepWrittenFile(const TAppOptions& options, const std::filesystem::path& file) {
    KeepOutcome kept;
    if (!options.StoreAuto) return kept;
    const store::Location location = StoreLocation(options);
    kept.where = location.engine == store::Location::Engine::Postgres
                     ? store::MaskPassword(location.target)
                     : (location.target.empty() ? store::DefaultSqliteFile().string() : location.target);
    kept.state = KeepOutcome::State::Failed;
    try {
        auto store = store::Store::Open(location, kept.error);
        if (!store) return kept;
        if (!AddFile(*store, file, options.CertConst, kept.result)) {
            kept.error = store->Error();
            return kept;
        }
        kept.state = kept.result.outcome == store::ImportResult::Outcome::Refused
                         ? KeepOutcome::State::Refused
                         : KeepOutcome::State::Kept;
    } catch (const std::exception& e) {
        kept.error = e.what();
    }
    return kept;
}

const KeepingTexts& WindowKeepingTexts() {
    static const KeepingTexts texts{
        "Сохранено в хранилище: %s (документов новых: %zu, уже были: %zu)",
        "Сохранено в хранилище: %s (уведомлений новых: %zu, уже были: %zu)",
        "Сохранено в хранилище: %s (отчёт о тестировании)",
        "Уже в хранилище: %s (файл того же содержания)",
        "Файл сохранён, но хранилище %s его не приняло: %s",
        "Файл сохранён, но не помещён в хранилище %s: %s",
        "Документ №%u накопителя %s отличается от сохранённого: ФП сохранённого %s, ФП нового %s",
        "Уведомление №%u накопителя %s отличается от сохранённого",
        "нет",
        "… и ещё расхождений: %zu",
        "В хранилище остаётся документ, сохранённый первым; расхождения записаны (ФН %s)",
    };
    return texts;
}

namespace {

template <class... Args>
std::string Printf(const char* format, Args... args) {
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0) return {};
    std::string text(std::size_t(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

}  // namespace

std::vector<std::string> ConflictLines(const std::vector<store::Conflict>& conflicts,
                                       const KeepingTexts& texts, std::size_t shown) {
    std::vector<std::string> lines;
    if (conflicts.empty()) return lines;
    auto sign = [&](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string(texts.noSign);
    };
    for (std::size_t i = 0; i < conflicts.size() && i < shown; ++i) {
        const store::Conflict& c = conflicts[i];
        lines.push_back(c.notification
                            ? Printf(texts.notificationConflict, unsigned(c.number), c.fn.c_str())
                            : Printf(texts.documentConflict, unsigned(c.number), c.fn.c_str(),
                                     sign(c.keptSign).c_str(), sign(c.newSign).c_str()));
    }
    if (conflicts.size() > shown) lines.push_back(Printf(texts.more, conflicts.size() - shown));
    lines.push_back(Printf(texts.firstKept, conflicts.front().fn.c_str()));
    return lines;
}

std::vector<std::string> KeepingLines(const KeepOutcome& kept, const KeepingTexts& texts,
                                      std::size_t shown) {
    const char* where = kept.where.c_str();
    const store::ImportResult& r = kept.result;
    switch (kept.state) {
        case KeepOutcome::State::Off:
            return {};
        case KeepOutcome::State::Failed:
            return {Printf(texts.failed, where, kept.error.c_str())};
        case KeepOutcome::State::Refused:
            return {Printf(texts.refused, where, r.reason.c_str())};
        case KeepOutcome::State::Kept:
            break;
    }
    std::vector<std::string> lines;
    if (r.outcome == store::ImportResult::Outcome::AlreadyThere)
        lines.push_back(Printf(texts.alreadyThere, where));
    else if (r.kind == "report")
        lines.push_back(Printf(texts.report, where));
    else if (r.kind == "notifications")
        lines.push_back(Printf(texts.notifications, where, r.notificationsNew, r.notificationsKnown));
    else
        lines.push_back(Printf(texts.documents, where, r.documentsNew, r.documentsKnown));
    for (std::string& line : ConflictLines(r.conflicts, texts, shown)) lines.push_back(std::move(line));
    return lines;
}

std::string DescribeResult(const std::filesystem::path& file, const store::ImportResult& r) {
    std::string line = file.string() + ": ";
    switch (r.outcome) {
        case store::ImportResult::Outcome::AlreadyThere:
            return line + "уже в хранилище";
        case store::ImportResult::Outcome::Refused:
            return line + "не принят — " + r.reason;
        case store::ImportResult::Outcome::Added:
            break;
    }
    if (r.kind == "report") return line + "отчёт добавлен";
    if (r.kind == "notifications") {
        line += "уведомлений новых " + std::to_string(r.notificationsNew) + ", уже было " +
                std::to_string(r.notificationsKnown);
    } else {
        line += "документов новых " + std::to_string(r.documentsNew) + ", уже было " +
                std::to_string(r.documentsKnown);
        if (r.recordsSkipped != 0)
            line += ", записей об ошибках " + std::to_string(r.recordsSkipped);
    }
    if (!r.conflicts.empty()) line += ", расхождений " + std::to_string(r.conflicts.size());
    return line;
}

}  // namespace tavrel::keeping
