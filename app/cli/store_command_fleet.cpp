// tavrel-cli store fleet: every drive's fate at a glance, read from its latest test report: the
// verdict, the days of validity left and the documents waiting for the operator, counted to today;
// with the marking notifications it held and its latest archive download.
#include <algorithm>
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
    std::optional<std::int64_t> marking;  // notifications held at the latest notification download
};

std::string Date(const std::optional<std::int64_t>& seconds) {
    return seconds ? store::IsoDateTime(*seconds).substr(0, 10) : std::string();
}

std::optional<std::int64_t> WrittenAt(const std::optional<store::KeptDownload>& download) {
    if (!download) return std::nullopt;
    return download->file.writtenAt;
}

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
    if (d.lastNotifications) f.marking = d.lastNotifications->expected;
    return f;
}

std::string Figure(const std::optional<std::int64_t>& n) {
    return n ? std::to_string(*n) : std::string();
}

void AppendNumber(std::string& line, const char* name, const std::optional<std::int64_t>& n) {
    line += std::string(",\"") + name + "\":" + (n ? std::to_string(*n) : "null");
}

void AppendDate(std::string& line, const char* name, const std::optional<std::int64_t>& seconds) {
    line += std::string(",\"") + name + "\":";
    if (seconds)
        store::AppendJsonString(line, Date(seconds));
    else
        line += "null";
}

// "полная", "неполная"; "?" for a download kept by an older program; empty without one.
std::string Completeness(const std::optional<store::KeptDownload>& download) {
    if (!download) return {};
    const auto complete = download->Complete();
    return !complete ? "?" : *complete ? "полная" : "неполная";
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
    AppendNumber(line, "marking_backlog", f.marking);
    AppendDate(line, "marking_read", WrittenAt(d.lastNotifications));
    AppendDate(line, "last_test", d.lastTestDate);
    line += ",\"bench\":";
    if (d.lastTestDate)
        store::AppendJsonString(line, d.lastBench);
    else
        line += "null";
    AppendDate(line, "last_archive", WrittenAt(d.lastArchive));
    const auto complete = d.lastArchive ? d.lastArchive->Complete() : std::nullopt;
    line += std::string(",\"archive_complete\":") + (!complete ? "null" : *complete ? "true" : "false");
    std::printf("%s}\n", line.c_str());
}

// What the morning's questions ask of the fleet: drives expiring soon, of one verdict, whose
// documents have waited too long.
struct Filters {
    std::optional<std::int64_t> expiring, waitingOlder;
    std::optional<std::string> verdict;  // the store's word
};

// The order of the lines, each the most urgent first; drives alike stay in the order of their
// numbers.
enum class Order { Fn, Verdict, Expiry, Waiting, Test, Archive };

// Faults first, then drives that did not answer, remarks, healthy ones and those never tested.
int VerdictRank(const std::string& verdict) {
    for (int rank = 0; const char* key : {"fault", "no-link", "remarks", "ok"}) {
        if (verdict == key) return rank;
        ++rank;
    }
    return 4;
}

struct Line {
    const store::DriveRow* drive;
    FleetLine fleet;
};

// Lines without the figure go last (or first, for the dates: a drive never tested, or never
// downloaded, is the first to see to).
void Sort(std::vector<Line>& lines, Order order) {
    const auto by = [&](auto key) {
        std::stable_sort(lines.begin(), lines.end(),
                         [&](const Line& a, const Line& b) { return key(a) < key(b); });
    };
    switch (order) {
        case Order::Fn: break;
        case Order::Verdict: by([](const Line& l) { return VerdictRank(l.fleet.verdict); }); break;
        case Order::Expiry: by([&](const Line& l) { return l.fleet.daysLeft.value_or(INT64_MAX); }); break;
        case Order::Waiting:
            by([&](const Line& l) { return -l.fleet.waitingDays.value_or(-1); });
            break;
        case Order::Test:
            by([&](const Line& l) { return l.drive->lastTestDate.value_or(INT64_MIN); });
            break;
        case Order::Archive:
            by([&](const Line& l) { return WrittenAt(l.drive->lastArchive).value_or(INT64_MIN); });
            break;
    }
}

std::optional<Order> OrderOfKey(std::string_view key) {
    const struct {
        std::string_view key;
        Order order;
    } keys[] = {{"fn", Order::Fn},       {"verdict", Order::Verdict}, {"expiry", Order::Expiry},
                {"waiting", Order::Waiting}, {"test", Order::Test},   {"archive", Order::Archive}};
    for (const auto& k : keys)
        if (k.key == key) return k.order;
    return std::nullopt;
}

bool Keeps(const Filters& f, const FleetLine& line) {
    if (f.expiring && !(line.daysLeft && *line.daysLeft <= *f.expiring)) return false;
    if (f.waitingOlder && !(line.waitingDays && *line.waitingDays > *f.waitingOlder)) return false;
    return !f.verdict || line.verdict == *f.verdict;
}

const char* const kFleetUsage =
    N_("Usage: tavrel-cli store fleet [--db URL] [--expiring DAYS] [--verdict "
       "ok|warning|fault|no-link]\n"
       "                             [--waiting-older DAYS] "
       "[--order fn|verdict|expiry|waiting|test|archive] [--json]\n");

// Takes the fleet's own options out of `args` into `filters`; false (after a message) on a bad
// one.
bool TakeFilters(std::vector<char*>& args, Filters& filters, Order& order) {
    std::vector<char*> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool days = arg == "--expiring" || arg == "--waiting-older";
        if (!days && arg != "--verdict" && arg != "--order") {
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
        } else if (arg == "--order") {
            const auto o = OrderOfKey(value);
            if (!o) {
                std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
                return false;
            }
            order = *o;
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
    Order order = Order::Fn;
    if (!TakeFilters(args, filters, order)) return kUsage;
    bool json = false;
    int status = kOk;
    const auto drives = ReadDrives(args, "fleet", quillet::Tr(kFleetUsage), json, status);
    if (!drives) return status;
    const std::int64_t today = Today();
    std::vector<Line> lines;
    for (const store::DriveRow& d : *drives)
        if (FleetLine f = Read(d, today); Keeps(filters, f)) lines.push_back({&d, std::move(f)});
    Sort(lines, order);
    if (!json)
        std::printf("%s\n",
                    (Cell("ФН", 16) + Cell("Вердикт", 24) + Cell("Срок, дн.", 9, true) +
                     Cell("Ждут ОФД", 8, true) + Cell("Ждут, дн.", 9, true) +
                     Cell("Маркировка", 10, true) + Cell("Тест", 10) + "Выгрузка архива")
                        .c_str());
    for (const Line& line : lines) {
        const store::DriveRow& d = *line.drive;
        const FleetLine& f = line.fleet;
        if (json) {
            PrintJson(d, f);
            continue;
        }
        const std::string archive = d.lastArchive ? Date(WrittenAt(d.lastArchive)) + " " +
                                                        Completeness(d.lastArchive)
                                                  : std::string();
        std::printf("%s%s\n",
                    (Cell(d.fn, 16) + Cell(f.title, 24) + Cell(Figure(f.daysLeft), 9, true) +
                     Cell(Figure(f.waiting), 8, true) + Cell(Figure(f.waitingDays), 9, true) +
                     Cell(Figure(f.marking), 10, true) + Cell(Date(d.lastTestDate), 10))
                        .c_str(),
                    archive.c_str());
    }
    return kOk;
}

}  // namespace tavrel::cli::storecmd
