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
#include "tavrel/fleet_line.h"
#include "tavrel/sheet.h"
#include "tavrel/verdicts.h"

namespace tavrel::cli::storecmd {

namespace {

// Prints a line for each drive of the store that passes the filters. RunFleet takes its own
// options out of the arguments and leaves the rest to ReadDrives, which also opens the store.
// ReadFleetLine turns each drive and today's date into the derived figures; the rows are then
// filtered, sorted and written as a table, JSON Lines, CSV or XLSX. The table, CSV and XLSX share
// the columns of kFleetFields, while JSON has its own writer. Rows point into the list of drives,
// which must outlive them.
constexpr std::int64_t kDay = 86400;

// Today's midnight in the store's reckoning: calendar seconds of the local time.
std::int64_t Today() {
    // The clock's moment is split into local calendar fields, the time of day is dropped, and
    // timegm reads the fields back as if they were UTC. Local 2 January 1970 gives 86400 in
    // whatever zone, so differences between days are whole multiples of kDay.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return std::int64_t(timegm(&local));
}

// The first ten characters of the ISO date-time are the date: "2026-12-16T10:18:00" gives
// "2026-12-16".
std::string Date(const std::optional<std::int64_t>& seconds) {
    return seconds ? store::IsoDateTime(*seconds).substr(0, 10) : std::string();
}

// Folds two cases into one empty result: no download at all, and a download without a time of
// writing.
std::optional<std::int64_t> WrittenAt(const std::optional<store::KeptDownload>& download) {
    if (!download) return std::nullopt;
    return download->file.writtenAt;
}

// Writes the comma first, so a member must already stand before it. The name goes in unescaped:
// pass literals only.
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
    return download ? download->CompletenessWord() : std::string();
}

using sheets::Kind;
using sheets::Value;

// A drive as the store has it, next to the figures worked out for today.
struct FleetRow {
    // Not owned: it points into the vector that ReadDrives returned, which RunFleet holds
    // unchanged until the output is done.
    const store::DriveRow* drive;
    FleetLine line;
};

// An absent figure becomes an empty Value, not 0, so a drive with nothing known differs from one
// with nothing waiting.
Value Figure(const std::optional<std::int64_t>& n) { return n ? Value(*n) : Value(); }
Value Words(const std::string& text) { return text.empty() ? Value() : Value(text); }
// The calendar day of a date-time.
Value Day(const std::optional<std::int64_t>& at) {
    // The remainder is made non-negative before it is taken off, because % keeps the sign in C++.
    // 100000 gives 86400; -1 gives -86400, the start of its own day, where a plain remainder would
    // leave it at -1.
    return at ? Value(*at - (*at % kDay + kDay) % kDay) : Value();
}

// The fleet's columns: in the terminal's table (those with a width), in CSV and in XLSX.
const sheets::Field<FleetRow> kFleetFields[] = {
    {{"ФН", Kind::Identifier}, 16, [](const FleetRow& r) { return Words(r.drive->fn); }},
    {{"Рег. номер ККТ", Kind::Identifier}, 0,
     [](const FleetRow& r) { return Words(r.drive->regNumber); }},
    {{"ИНН пользователя", Kind::Identifier}, 0,
     [](const FleetRow& r) { return Words(r.drive->userInn); }},
    {{"Вердикт", Kind::Text}, 24, [](const FleetRow& r) { return Words(r.line.title); }},
    {{"Причины", Kind::Text}, 0,
     [](const FleetRow& r) {
         // The store keeps the reasons one to a line; a cell needs them on one, so "a\nb" becomes
         // "a; b". The loop works on a copy and ends because the replacement holds no line break.
         std::string reasons = r.drive->lastReasons;
         for (std::size_t at; (at = reasons.find('\n')) != std::string::npos;)
             reasons.replace(at, 1, "; ");
         return Words(reasons);
     }},
    {{"Срок, дн.", Kind::Number}, 9, [](const FleetRow& r) { return Figure(r.line.daysLeft); }},
    {{"Ждут ОФД", Kind::Number}, 8, [](const FleetRow& r) { return Figure(r.drive->waitingCount); }},
    {{"Ждут, дн.", Kind::Number}, 9, [](const FleetRow& r) { return Figure(r.line.waitingDays); }},
    {{"Маркировка", Kind::Number}, 10, [](const FleetRow& r) { return Figure(r.line.marking); }},
    {{"Последний тест", Kind::Date}, 14,
     [](const FleetRow& r) { return Day(r.drive->lastTestDate); }},
    {{"Выгрузка архива", Kind::Date}, 15,
     [](const FleetRow& r) { return Day(WrittenAt(r.drive->lastArchive)); }},
    {{"Архив", Kind::Text}, 8,
     [](const FleetRow& r) { return Words(Completeness(r.drive->lastArchive)); }},
};

// One line of the terminal's table: the cells of the columns with a width.
std::string TextLine(const std::vector<std::string>& cells) {
    std::string line;
    // The cells are matched to kFleetFields by index, so they must come in its order and include
    // the columns of width 0, which are skipped only here.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const sheets::Field<FleetRow>& f = kFleetFields[i];
        // Titles and values take their alignment from the same column kind, so a heading stands on
        // the same side as its figures.
        if (f.textWidth != 0)
            line += Cell(cells[i], f.textWidth, sheets::RightAligned(f.column.kind));
    }
    // Takes off the padding of the last cells. For a line of blanks only, the search returns npos,
    // npos + 1 is 0, and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The keys are what scripts read, so renaming one breaks them. Unknown values are written as null
// and not left out, so the set of keys is the same for every drive.
void PrintJson(const store::DriveRow& d, const FleetLine& f) {
    std::string line = "{\"fn\":";
    store::AppendJsonString(line, d.fn);
    line += ",\"verdict\":";
    if (!f.verdict)
        line += "null";
    else
        store::AppendJsonString(line, VerdictKey(*f.verdict));
    line += ",\"verdict_title\":";
    store::AppendJsonString(line, f.title);
    line += ",\"reasons\":[";
    // Splits at line breaks: "a\nb" gives two elements. An empty text gives [], and a break at the
    // very end adds no empty element, because the loop stops once at reaches the size.
    for (std::size_t at = 0, n = 0; at < d.lastReasons.size(); ++n) {
        std::size_t end = d.lastReasons.find('\n', at);
        if (end == std::string::npos) end = d.lastReasons.size();
        if (n != 0) line += ',';
        store::AppendJsonString(line, d.lastReasons.substr(at, end - at));
        at = end + 1;
    }
    line += "]";
    AppendNumber(line, "days_to_expiry", f.daysLeft);
    AppendNumber(line, "waiting", d.waitingCount);
    AppendNumber(line, "waiting_days", f.waitingDays);
    AppendNumber(line, "marking_backlog", f.marking);
    AppendDate(line, "marking_read", WrittenAt(d.lastNotifications));
    AppendDate(line, "last_test", d.lastTestDate);
    line += ",\"bench\":";
    // The bench belongs to the last test, so without a test date it is null and not an empty
    // string.
    if (d.lastTestDate)
        store::AppendJsonString(line, d.lastBench);
    else
        line += "null";
    AppendDate(line, "last_archive", WrittenAt(d.lastArchive));
    // Three states remain apart: true, false, and null for no archive or for one whose
    // completeness is not known.
    const auto complete = d.lastArchive ? d.lastArchive->Complete() : std::nullopt;
    line += std::string(",\"archive_complete\":") + (!complete ? "null" : *complete ? "true" : "false");
    std::printf("%s}\n", line.c_str());
}

// What the morning's questions ask of the fleet: drives expiring soon, of one verdict, whose
// documents have waited too long.
struct Filters {
    // Both are in days; an empty one filters nothing.
    std::optional<std::int64_t> expiring, waitingOlder;
    std::optional<std::string> verdict;  // the store's word
};

// The order of the lines, each the most urgent first; drives alike stay in the order of their
// numbers.
enum class Order { Fn, Verdict, Expiry, Waiting, Test, Archive };

// Faults first, then drives that did not answer, remarks, healthy ones and those never tested.
int VerdictRank(const std::optional<Verdict>& verdict) {
    // An empty optional equals none of the verdicts, so it passes every comparison and ends with
    // rank 4.
    if (verdict == Verdict::Faulty) return 0;
    if (verdict == Verdict::NoLink) return 1;
    if (verdict == Verdict::Remarks) return 2;
    return verdict == Verdict::Healthy ? 3 : 4;
}

// Lines without the figure go last (or first, for the dates: a drive never tested, or never
// downloaded, is the first to see to).
void Sort(std::vector<FleetRow>& lines, Order order) {
    const auto by = [&](auto key) {
        // The sort has to be stable: drives with equal keys keep the order in which the store
        // returned them. Keys are compared with <, so the smallest comes first.
        std::stable_sort(lines.begin(), lines.end(),
                         [&](const FleetRow& a, const FleetRow& b) { return key(a) < key(b); });
    };
    switch (order) {
        case Order::Fn: break;
        case Order::Verdict: by([](const FleetRow& l) { return VerdictRank(l.line.verdict); }); break;
        // A drive without the figure gets the largest key and goes last; one already past its date
        // has a negative figure and leads.
        case Order::Expiry: by([&](const FleetRow& l) { return l.line.daysLeft.value_or(INT64_MAX); }); break;
        // Negated, so that the longest wait comes first: 5 days give -5 and 0 days give 0, while
        // an absent figure gives 1 and lands behind them.
        case Order::Waiting:
            by([&](const FleetRow& l) { return -l.line.waitingDays.value_or(-1); });
            break;
        case Order::Test:
            by([&](const FleetRow& l) { return l.drive->lastTestDate.value_or(INT64_MIN); });
            break;
        case Order::Archive:
            by([&](const FleetRow& l) { return WrittenAt(l.drive->lastArchive).value_or(INT64_MIN); });
            break;
    }
}

// An empty result means that the word is unknown; the caller then prints the usage.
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

// The conditions are joined by "and". A drive that lacks the figure or verdict asked about is
// dropped, since nothing shows that it fits.
bool Keeps(const Filters& f, const FleetLine& line) {
    // The limit is included: 30 keeps a drive with 30 days left, and also those with 0 or fewer.
    if (f.expiring && !(line.daysLeft && *line.daysLeft <= *f.expiring)) return false;
    // Strictly more: 3 drops a drive that has waited 3 days and keeps one that has waited 4.
    if (f.waitingOlder && !(line.waitingDays && *line.waitingDays > *f.waitingOlder)) return false;
    return !f.verdict || (line.verdict && VerdictKey(*line.verdict) == *f.verdict);
}

// N_ leaves the literal as it is; the translation is looked up by Tr each time the text is
// printed.
const char* const kFleetUsage =
    N_("Usage: tavrel-cli store fleet [--db URL] [--expiring DAYS] [--verdict "
       "ok|warning|fault|no-link]\n"
       "                             [--waiting-older DAYS]\n"
       "                             [--order fn|verdict|expiry|waiting|test|archive]\n"
       "                             [--json | --csv [--delimiter ';'] | --xlsx F]\n"
       "The table, or one JSON object a drive, or CSV on stdout, or an XLSX file F with the\n"
       "registration number, the user's INN and the verdict's reasons besides.\n");

// How the fleet is shown: the terminal's table, JSON Lines, CSV on stdout, an XLSX file.
struct Output {
    bool csv = false;
    // 0 stands for "not given", which lets TakeFilters refuse the option without --csv and lets
    // RunFleet fall back to a comma.
    char delimiter = 0;  // given with --delimiter
    std::string xlsx;
};

// Takes the fleet's own options out of `args` into `filters`; false (after a message) on a bad
// one.
bool TakeFilters(std::vector<char*>& args, Filters& filters, Order& order, Output& output) {
    // Collects what is not the fleet's own, in the order given: --db with its URL, --json and
    // unknown words. ReadDrives judges these.
    std::vector<char*> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool days = arg == "--expiring" || arg == "--waiting-older";
        if (arg == "--csv") {
            output.csv = true;
            continue;
        }
        if (!days && arg != "--verdict" && arg != "--order" && arg != "--xlsx" &&
            arg != "--delimiter") {
            rest.push_back(args[i]);
            continue;
        }
        // From here on the option is one that needs a value, so being the last argument is an
        // error.
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
            return false;
        }
        const std::string_view value = args[++i];
        if (arg == "--xlsx") {
            output.xlsx = value;
        } else if (arg == "--delimiter") {
            const auto delimiter = Delimiter(arg, value);
            if (!delimiter) return false;
            output.delimiter = *delimiter;
        } else if (arg == "--order") {
            const auto o = OrderOfKey(value);
            if (!o) {
                std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
                return false;
            }
            order = *o;
        } else if (days) {
            // The upper bound also keeps the conversion to a signed number below exact.
            const auto n = Number(arg, value, 100000);
            if (!n) return false;
            (arg == "--expiring" ? filters.expiring : filters.waitingOlder) = std::int64_t(*n);
        } else if (value == "ok" || value == "fault" || value == "no-link") {
            filters.verdict = std::string(value);
        } else if (value == "warning") {
            // The command line says "warning" where the store's word is "remarks"; the other three
            // words are the same in both and pass unchanged.
            filters.verdict = "remarks";
        } else {
            std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
            return false;
        }
    }
    args = std::move(rest);
    // Checked after the loop, because the options may come in either order: --delimiter may stand
    // before its --csv.
    if ((output.csv && !output.xlsx.empty()) || (output.delimiter != 0 && !output.csv)) {
        std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
        return false;
    }
    return true;
}

}  // namespace

int RunFleet(std::span<char*> given) {
    // A copy, as TakeFilters replaces the list with what it has not taken; the strings themselves
    // stay where they are.
    std::vector<char*> args(given.begin(), given.end());
    Filters filters;
    Order order = Order::Fn;
    Output output;
    if (!TakeFilters(args, filters, order, output)) return kUsage;
    bool json = false;
    int status = kOk;
    // Must come after TakeFilters, since ReadDrives refuses the options that belong to the fleet.
    const auto drives = ReadDrives(args, "fleet", quillet::Tr(kFleetUsage), json, status);
    if (!drives) return status;
    // This clash can be seen only now, because --json is read by ReadDrives. It is settled before
    // an output is opened, so no file is made for a wrong command line.
    if (json && (output.csv || !output.xlsx.empty())) {
        std::fprintf(stderr, "%s", quillet::Tr(kFleetUsage));
        return kUsage;
    }
    const std::span<const sheets::Field<FleetRow>> fields(kFleetFields);
    const auto columns = sheets::Columns(fields);
    // Stays null for JSON and for the terminal's table; the code below tells the outputs apart by
    // it.
    std::unique_ptr<sheets::Writer> sheet;
    if (output.csv) {
        sheet = sheets::OpenCsv(stdout, columns, {output.delimiter != 0 ? output.delimiter : ','});
    } else if (!output.xlsx.empty()) {
        std::string error;
        sheet = sheets::OpenFile(sheets::Format::Xlsx, output.xlsx, columns, {',', "ФН"}, error);
        if (!sheet) {
            std::fprintf(stderr, "tavrel-cli store fleet: %s\n", error.c_str());
            return kFailure;
        }
    } else if (!json) {
        // The table's heading is printed ahead of the rows, so it appears even when the filters
        // leave none.
        std::vector<std::string> titles;
        for (const sheets::Column& c : columns) titles.push_back(c.title);
        std::printf("%s\n", TextLine(titles).c_str());
    }
    // Taken once for all drives, so a run across midnight counts them all to the same day.
    const std::int64_t today = Today();
    // Filtered before sorting; each row keeps the address of an element of *drives, not a copy.
    std::vector<FleetRow> rows;
    for (const store::DriveRow& d : *drives)
        if (FleetLine f = ReadFleetLine(d, today); Keeps(filters, f)) rows.push_back({&d, std::move(f)});
    Sort(rows, order);
    for (const FleetRow& row : rows) {
        if (json) {
            PrintJson(*row.drive, row.line);
            continue;
        }
        const std::vector<Value> values = sheets::Values(fields, row);
        if (sheet) {
            // A refused row ends the writing early; control still reaches Finish below, whose
            // result decides the exit status.
            if (!sheet->Row(values)) break;
            continue;
        }
        std::vector<std::string> cells;
        // values and columns both come from the same fields, so index i means the same column in
        // each and in TextLine.
        for (std::size_t i = 0; i < values.size(); ++i)
            cells.push_back(sheets::PlainText(values[i], columns[i].kind));
        std::printf("%s\n", TextLine(cells).c_str());
    }
    // The output counts as written only once Finish succeeds, so this call must stay after the
    // last row.
    if (sheet && !sheet->Finish()) {
        std::fprintf(stderr, "tavrel-cli store fleet: %s\n", sheet->Error().c_str());
        return kFailure;
    }
    return kOk;
}

}  // namespace tavrel::cli::storecmd
