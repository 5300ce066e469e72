// tavrel-cli store fleet: every drive's fate at a glance, read from its latest test report: the
// verdict, the days of validity left and the documents waiting for the operator, counted to today.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "commands.h"
#include "quillet/messages.h"
#include "store/export.h"
#include "store_command.h"
#include "tavrel/drive_verdict.h"
#include "tavrel/verdicts.h"

namespace tavrel::cli::storecmd {

namespace {

constexpr std::int64_t kDay = 86400;

// Today's midnight in the store's reckoning: calendar seconds of the local time.
std::int64_t Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return std::int64_t(timegm(&local));
}

std::int64_t Days(std::int64_t from, std::int64_t to) {
    const auto floorDay = [](std::int64_t s) { return s >= 0 ? s / kDay : (s - kDay + 1) / kDay; };
    return floorDay(to) - floorDay(from);
}

struct FleetLine {
    std::string verdict, title;  // the key ("" without a verdict) and the words shown
    std::optional<std::int64_t> daysLeft, waiting, waitingDays;
};

FleetLine Read(const store::DriveRow& d, std::int64_t today) {
    FleetLine f;
    if (const auto v = VerdictOfKey(d.lastVerdict)) {
        f.verdict = d.lastVerdict;
        f.title = VerdictTitle(*v);
    } else if (d.lastResultCode) {
        f.title = ResultCodeWords(*d.lastResultCode);  // a report kept before verdicts were
    } else {
        f.title = "нет отчёта о тесте";
    }
    if (d.validTo) f.daysLeft = Days(today, *d.validTo);
    f.waiting = d.waitingCount;
    if (d.waitingSince && d.waitingCount.value_or(0) > 0)
        f.waitingDays = Days(*d.waitingSince, today);
    return f;
}

std::string Figure(const std::optional<std::int64_t>& n) {
    return n ? std::to_string(*n) : std::string();
}

void AppendNumber(std::string& line, const char* name, const std::optional<std::int64_t>& n) {
    line += std::string(",\"") + name + "\":" + (n ? std::to_string(*n) : "null");
}

void PrintJson(const store::DriveRow& d, const FleetLine& f) {
    std::string line = "{\"fn\":";
    store::AppendJsonString(line, d.fn);
    line += ",\"verdict\":";
    if (f.verdict.empty())
        line += "null";
    else
        store::AppendJsonString(line, f.verdict);
    line += ",\"verdict_title\":";
    store::AppendJsonString(line, f.title);
    line += ",\"reasons\":[";
    for (std::size_t at = 0, n = 0; at < d.lastReasons.size(); ++n) {
        std::size_t end = d.lastReasons.find('\n', at);
        if (end == std::string::npos) end = d.lastReasons.size();
        if (n != 0) line += ',';
        store::AppendJsonString(line, d.lastReasons.substr(at, end - at));
        at = end + 1;
    }
    line += "]";
    AppendNumber(line, "days_to_expiry", f.daysLeft);
    AppendNumber(line, "waiting", f.waiting);
    AppendNumber(line, "waiting_days", f.waitingDays);
    line += ",\"last_test\":";
    if (d.lastTestDate)
        store::AppendJsonString(line, store::IsoDateTime(*d.lastTestDate).substr(0, 10));
    else
        line += "null";
    std::printf("%s}\n", line.c_str());
}

// What the morning's questions ask of the fleet: drives expiring soon, of one verdict, whose
// documents have waited too long.
struct Filters {
    std::optional<std::int64_t> expiring, waitingOlder;
    std::optional<std::string> verdict;  // the store's word
};

bool Keeps(const Filters& f, const FleetLine& line) {
    if (f.expiring && !(line.daysLeft && *line.daysLeft <= *f.expiring)) return false;
    if (f.waitingOlder && !(line.waitingDays && *line.waitingDays > *f.waitingOlder)) return false;
    return !f.verdict || line.verdict == *f.verdict;
}

const char* const kFleetUsage =
    N_("Usage: tavrel-cli store fleet [--db URL] [--expiring DAYS] [--verdict "
       "ok|warning|fault|no-link]\n"
       "                             [--waiting-older DAYS] [--json]\n");

// Takes the fleet's own options out of `args` into `filters`; false (after a message) on a bad
// one.
bool TakeFilters(std::vector<char*>& args, Filters& filters) {
    std::vector<char*> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool days = arg == "--expiring" || arg == "--waiting-older";
        if (!days && arg != "--verdict") {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
            return false;
        }
        const std::string_view value = args[++i];
        if (days) {
            const auto n = Number(arg, value, 100000);
            if (!n) return false;
            (arg == "--expiring" ? filters.expiring : filters.waitingOlder) = std::int64_t(*n);
        } else if (value == "ok" || value == "fault" || value == "no-link") {
            filters.verdict = std::string(value);
        } else if (value == "warning") {
            filters.verdict = "remarks";
        } else {
            std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
            return false;
        }
    }
    args = std::move(rest);
    return true;
}

}  // namespace

int RunFleet(std::span<char*> given) {
    std::vector<char*> args(given.begin(), given.end());
    Filters filters;
    if (!TakeFilters(args, filters)) return kUsage;
    bool json = false;
    int status = kOk;
    const auto drives = ReadDrives(args, "fleet", quillet::Tr(kFleetUsage), json, status);
    if (!drives) return status;
    const std::int64_t today = Today();
    if (!json)
        std::printf("%s\n",
                    (Cell("ФН", 16) + Cell("Вердикт", 24) + Cell("Срок, дн.", 9, true) +
                     Cell("Ждут ОФД", 8, true) + Cell("Ждут, дн.", 9, true) + "Последний тест")
                        .c_str());
    for (const store::DriveRow& d : *drives) {
        const FleetLine f = Read(d, today);
        if (!Keeps(filters, f)) continue;
        if (json) {
            PrintJson(d, f);
            continue;
        }
        const std::string test =
            d.lastTestDate ? store::IsoDateTime(*d.lastTestDate).substr(0, 10) : std::string();
        std::printf("%s%s\n",
                    (Cell(d.fn, 16) + Cell(f.title, 24) + Cell(Figure(f.daysLeft), 9, true) +
                     Cell(Figure(f.waiting), 8, true) + Cell(Figure(f.waitingDays), 9, true))
                        .c_str(),
                    test.c_str());
    }
    return kOk;
}

}  // namespace tavrel::cli::storecmd
