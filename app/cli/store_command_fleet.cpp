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

std::string Number(const std::optional<std::int64_t>& n) {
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

}  // namespace

int RunFleet(std::span<char*> args) {
    bool json = false;
    int status = kOk;
    const auto drives = ReadDrives(
        args, "fleet", quillet::Tr("Usage: tavrel-cli store fleet [--db URL] [--json]\n"), json,
        status);
    if (!drives) return status;
    const std::int64_t today = Today();
    if (!json)
        std::printf("%s\n",
                    (Cell("ФН", 16) + Cell("Вердикт", 24) + Cell("Срок, дн.", 9, true) +
                     Cell("Ждут ОФД", 8, true) + Cell("Ждут, дн.", 9, true) + "Последний тест")
                        .c_str());
    for (const store::DriveRow& d : *drives) {
        const FleetLine f = Read(d, today);
        if (json) {
            PrintJson(d, f);
            continue;
        }
        const std::string test =
            d.lastTestDate ? store::IsoDateTime(*d.lastTestDate).substr(0, 10) : std::string();
        std::printf("%s%s\n",
                    (Cell(d.fn, 16) + Cell(f.title, 24) + Cell(Number(f.daysLeft), 9, true) +
                     Cell(Number(f.waiting), 8, true) + Cell(Number(f.waitingDays), 9, true))
                        .c_str(),
                    test.c_str());
    }
    return kOk;
}

}  // namespace tavrel::cli::storecmd
