// tavrel-cli store find|show|drives|export: searching the store and taking documents out.
#include <cstdio>
#include <fstream>
#include <string>

#include "commands.h"
#include "dokar/tlv_render.h"
#include "quillet/codepage.h"
#include "quillet/messages.h"
#include "store/export.h"
#include "store_command.h"
#include "tavrel/drive_verdict.h"
#include "tavrel/store_search.h"
#include "tavrel/verdicts.h"

namespace tavrel::cli::storecmd {

namespace {

// The filters shared by find and export; false (after a message) on a bad value.
struct Options {
    // format and out are filled only for export, and RunExport reads their empty state as "not
    // given".
    std::string db, format, out;
    char delimiter = ',';
    bool json = false;
    store::DocumentQuery query;
};

// Walks the words once. Apart from --json, each option takes the word after it as its value,
// whatever that word looks like. exportForm picks the set of options: export alone knows --format,
// --out and --delimiter, find alone knows --json, --order, --doc, --fp, --type, --limit, --sum and
// --text. A repeated option overwrites the earlier value. On false, o may be half filled and must
// not be used.
bool ParseOptions(const char* command, std::span<char*> args, Options& o, bool exportForm) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        bool hasValue = i + 1 < args.size();
        std::string_view value = hasValue ? std::string_view(args[i + 1]) : std::string_view();
        if (arg == "--json" && !exportForm) {
            o.json = true;
            continue;
        }
        // Both an option without its value and a stray last word end here. i has not moved yet, so
        // the message takes args[i]; the messages further down take args[i - 1].
        if (!hasValue) {
            std::fprintf(stderr, quillet::Tr("tavrel-cli store %s: unexpected argument '%s'\n"),
                         command, args[i]);
            return false;
        }
        // From here i stands on the value, so the loop's own step goes on to the next option: with
        // "--db X --fn N", i goes from 0 to 1 here and to 2 in the loop header.
        ++i;
        if (arg == "--db") {
            o.db = value;
        } else if (arg == "--fn") {
            if (!DriveNumber(arg, value)) return false;
            o.query.fn = std::string(value);
        } else if (arg == "--from" || arg == "--to") {
            // The second argument is true only for --to, which tells the parser that the date ends
            // the range instead of starting it.
            auto seconds = keeping::ParseDateSeconds(value, arg == "--to");
            if (!seconds) {
                std::fprintf(stderr,
                             quillet::Tr("tavrel-cli store %s: %s takes a date from 1970 to 2105 "
                                         "(2026-12-16 or 16.12.2026), not '%s'\n"),
                             command, args[i - 1], PrintableUtf8(value).c_str());
                return false;
            }
            (arg == "--from" ? o.query.from : o.query.to) = *seconds;
        } else if (arg == "--format" && exportForm) {
            // Kept as plain text; RunExport turns it into a format and refuses an unknown one.
            o.format = value;
        } else if (arg == "--out" && exportForm) {
            o.out = value;
        } else if (arg == "--delimiter" && exportForm) {
            const auto delimiter = Delimiter(arg, value);
            if (!delimiter) return false;
            o.delimiter = *delimiter;
        } else if (exportForm) {
            // For export the chain ends here, so this branch has to stay after the shared and
            // export options and before those of find. A find option placed above it would be
            // accepted by export too.
            std::fprintf(stderr, quillet::Tr("tavrel-cli store %s: unexpected argument '%s'\n"),
                         command, args[i - 1]);
            return false;
        } else if (arg == "--order") {
            // By the document's number (across drives) or by its date and time, earliest first.
            if (value == "number") {
                o.query.order = store::DocumentQuery::Order::Number;
            } else if (value == "time") {
                o.query.order = store::DocumentQuery::Order::DateTime;
            } else {
                std::fprintf(stderr,
                             quillet::Tr("tavrel-cli store %s: --order takes number or time, not "
                                         "'%s'\n"),
                             command, PrintableUtf8(value).c_str());
                return false;
            }
        } else if (arg == "--doc" || arg == "--fp" || arg == "--type" || arg == "--limit") {
            // The upper bound is picked by the option before the number is read. The casts below
            // rely on it: a bound wider than the target type would let a large number be cut
            // silently.
            const std::uint64_t max = arg == "--doc"    ? keeping::kMaxDocumentNumber
                                      : arg == "--fp"   ? keeping::kMaxFiscalSign
                                      : arg == "--type" ? keeping::kMaxDocumentType
                                                        : keeping::kMaxCount;
            auto n = Number(arg, value, max);
            if (!n) return false;
            if (arg == "--doc") o.query.number = std::uint32_t(*n);
            if (arg == "--fp") o.query.fiscalSign = *n;
            if (arg == "--type") o.query.type = ushort(*n);
            if (arg == "--limit") o.query.limit = std::size_t(*n);
        } else if (arg == "--sum") {
            // The parsed sum goes straight into the query, so an empty field means that the text
            // could not be read, not that the filter is off; the command stops before such a query
            // is used.
            o.query.total = keeping::ParseKopecks(value);
            if (!o.query.total) {
                std::fprintf(stderr,
                             quillet::Tr("tavrel-cli store %s: --sum takes a sum in roubles "
                                         "(1500.50, up to 15 digits of roubles), not '%s'\n"),
                             command, PrintableUtf8(value).c_str());
                return false;
            }
        } else if (arg == "--text") {
            // Counted before the store is opened, so too many words end as a usage error and not
            // as a failed search.
            if (std::size_t words = store::SearchWordCount(value); words > store::kMaxSearchWords) {
                std::fprintf(stderr, "tavrel-cli store %s: --text: %s\n", command,
                             store::TooManyWords(words).c_str());
                return false;
            }
            o.query.text = value;
        } else {
            std::fprintf(stderr, quillet::Tr("tavrel-cli store %s: unexpected argument '%s'\n"),
                         command, args[i - 1]);
            return false;
        }
    }
    return true;
}

// Splits the whole number of kopecks, so nothing is rounded: 150050 gives "1500.50" and 5 gives
// "0.05". A missing sum gives an empty cell, while a sum of zero gives "0.00".
std::string Amount(const std::optional<std::uint64_t>& kopecks) {
    if (!kopecks) return "";
    // The largest 64-bit value needs 18 digits of roubles, a point, two digits of kopecks and the
    // closing zero: 22 bytes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%02llu", (unsigned long long)(*kopecks / 100),
                  (unsigned long long)(*kopecks % 100));
    return buf;
}

// Keeps a missing number apart from zero: nothing gives an empty cell, 0 gives "0".
template <typename T>
std::string Optional(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string();
}

// Relies on the fixed layout of ISO text, where position 10 separates date and time.
// "2026-12-16T14:05:33" becomes "2026-12-16 14:05": 16 characters, the width of the column in
// RunFind.
std::string When(const std::optional<std::uint32_t>& seconds) {
    if (!seconds) return "";
    std::string iso = store::IsoDateTime(*seconds);
    iso[10] = ' ';
    return iso.substr(0, 16);
}

}  // namespace

// Prints each document as the store hands it over, so a long result is never gathered in memory.
// Rows go to stdout, errors and the count to stderr, which leaves stdout fit for a pipe.
int RunFind(std::span<char*> args) {
    Options o;
    if (!ParseOptions("find", args, o, false)) return kUsage;
    auto store = OpenStore(o.db, store::Store::Access::Read);
    if (!store) return kFailure;
    const auto& dictionary = dokar::DefaultTagDictionary();
    std::size_t shown = 0;
    // The widths and flags here repeat those of the row below; change both together or the columns
    // drift apart. The last column is not padded.
    if (!o.json)
        std::printf("%s\n", (Cell("ФН", 16) + Cell("ФД", 8, true) + Cell("Тип", 44) +
                             Cell("Дата и время", 16) + Cell("Смена", 6, true) +
                             Cell("ФП", 10, true) + Cell("Сумма", 14, true) + "Подтв.")
                                .c_str());
    // Lives outside the callback so that its buffer serves all rows; it has to be cleared for each
    // one because the summary is appended.
    std::string line;
    bool ok = store->ForEach(o.query, [&](const store::DocumentRow& row, std::span<const uchar>) {
        const auto& f = row.facts;
        ++shown;
        if (o.json) {
            line.clear();
            store::AppendDocumentSummaryJson(line, row.fn, f, dictionary);
            std::fputs(line.c_str(), stdout);
            return true;
        }
        std::string type =
            std::to_string(f.type) + " " + store::DocumentTypeName(f.type, dictionary);
        std::printf("%s%s%s\n",
                    (Cell(row.fn, 16) + Cell(std::to_string(f.number), 8, true) + Cell(type, 44) +
                     Cell(When(f.dateTime), 16) + Cell(Optional(f.shift), 6, true) +
                     Cell(Optional(f.fiscalSign), 10, true) + Cell(Amount(f.total), 14, true))
                        .c_str(),
                    f.confirmed ? "да" : "нет", row.conflicts != 0 ? "  (есть расхождения)" : "");
        return true;
    });
    // A failure may come after some rows are already on stdout, so a reader of the output has to
    // look at the exit status as well.
    if (!ok) {
        std::fprintf(stderr, "tavrel-cli store find: %s\n", store->Error().c_str());
        return kFailure;
    }
    // No match is not an error: the count is then 0 and the status stays kOk.
    if (!o.json) std::fprintf(stderr, quillet::Tr("Documents found: %zu\n"), shown);
    return kOk;
}

// --db may stand anywhere among the words; the rest are taken as FN and DOC in their order. A
// closing --db without a value counts as a plain word, so "FN DOC --db" makes three words and ends
// in the usage message.
int RunShow(std::span<char*> args) {
    std::string db;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--db" && i + 1 < args.size())
            db = args[++i];
        else
            positional.push_back(arg);
    }
    std::optional<std::uint64_t> number;
    // The count has to be checked first, since the later parts read positional[0] and
    // positional[1]. The number is assigned inside the condition, so once past this block it is
    // certain to hold a value.
    if (positional.size() != 2 || !DriveNumber("FN", positional[0]) ||
        !(number = Number("DOC", positional[1], keeping::kMaxDocumentNumber))) {
        std::fprintf(stderr, "%s", quillet::Tr("Usage: tavrel-cli store show [--db URL] FN DOC\n"));
        return kUsage;
    }
    auto store = OpenStore(db, store::Store::Access::Read);
    if (!store) return kFailure;
    std::vector<uchar> record;
    std::string fn(positional[0]);
    // A false result has two meanings, told apart by the error text: with text the reading failed,
    // without it the document is not in the store. Both exit with kFailure.
    if (!store->Document(fn, std::uint32_t(*number), record)) {
        if (!store->Error().empty()) {
            std::fprintf(stderr, "tavrel-cli store show: %s\n", store->Error().c_str());
            return kFailure;
        }
        std::fprintf(stderr,
                     quillet::Tr("tavrel-cli store show: the store holds no document %llu of "
                                 "drive %s\n"),
                     (unsigned long long)*number, fn.c_str());
        return kFailure;
    }
    std::string text;
    dokar::RenderTlv(record, dokar::DefaultTagDictionary(), text);
    // Written by length, so the output does not depend on a closing zero byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The record itself does not tell how often the document came with other content, so the row
    // is looked up again by drive and number.
    store::DocumentQuery conflicts;
    conflicts.fn = fn;
    conflicts.number = std::uint32_t(*number);
    std::vector<store::DocumentRow> rows;
    // This is only a warning: when the lookup fails or finds no row, the document is already
    // printed and the command still succeeds. rows[0] may be read only after the check for an
    // empty list.
    if (store->Find(conflicts, rows) && !rows.empty() && rows[0].conflicts != 0)
        std::fprintf(stderr,
                     quillet::Tr("Warning: the document came %zu more time(s) with other content; "
                                 "the first is shown.\n"),
                     rows[0].conflicts);
    return kOk;
}

// ReadDrives handles the words and the reading, and sets json and status on the way. When it
// returns nothing, status is the exit code to pass on.
int RunDrives(std::span<char*> args) {
    bool json = false;
    int status = kOk;
    const auto drives = ReadDrives(
        args, "drives", quillet::Tr("Usage: tavrel-cli store drives [--db URL] [--json]\n"), json,
        status);
    if (!drives) return status;
    // The first ten characters of ISO text are the date; a missing time gives an empty cell.
    auto date = [](const std::optional<std::int64_t>& s) {
        return s ? store::IsoDateTime(*s).substr(0, 10) : std::string();
    };
    if (!json)
        std::printf("%s\n", (Cell("ФН", 16) + Cell("Рег. номер ККТ", 20) + Cell("ИНН", 12) +
                             Cell("Документов", 10, true) + Cell("Первый", 10) +
                             Cell("Последний", 10) + "Последний тест")
                                .c_str());
    for (const auto& d : *drives) {
        // Stays empty without a result code. Otherwise it holds eight hex digits, with leading
        // zeros kept: 0x1A gives "0000001A".
        char code[16] = "";
        if (d.lastResultCode) std::snprintf(code, sizeof code, "%08X", *d.lastResultCode);
        // Empty when the stored key names no known verdict. JSON then shows null and the table
        // falls back to the words of the result code.
        const std::optional<Verdict> verdict = VerdictOfKey(d.lastVerdict);
        // The object is put together by hand, one per line. Each later piece brings its own
        // leading comma, so fn has to stay first, and the closing brace is added only when
        // printing.
        if (json) {
            std::string line = "{\"fn\":";
            store::AppendJsonString(line, d.fn);
            line += ",\"reg_number\":";
            store::AppendJsonString(line, d.regNumber);
            line += ",\"user_inn\":";
            store::AppendJsonString(line, d.userInn);
            line += ",\"documents\":" + std::to_string(d.documents);
            auto field = [&](const char* name, const std::optional<std::int64_t>& at) {
                line += std::string(",\"") + name + "\":";
                if (at)
                    store::AppendJsonString(line, store::IsoDateTime(*at));
                else
                    line += "null";
            };
            field("first_document", d.firstDocument);
            field("last_document", d.lastDocument);
            field("last_test_date", d.lastTestDate);
            line += ",\"last_result_code\":";
            if (d.lastResultCode)
                store::AppendJsonString(line, code);
            else
                line += "null";
            line += ",\"last_verdict\":";
            if (verdict)
                store::AppendJsonString(line, d.lastVerdict);
            else
                line += "null";
            // The rest of what the latest report tells; null without a report or a figure.
            field("last_fault_date", d.lastFaultDate);
            // The result code serves as the sign that there is a report: without one the value is
            // null, so that an empty string can stand for a report that left the field blank.
            const auto text = [&](const char* name, const std::string& value) {
                line += std::string(",\"") + name + "\":";
                if (d.lastResultCode)
                    store::AppendJsonString(line, value);
                else
                    line += "null";
            };
            text("bench", d.lastBench);
            text("user_name", d.userName);
            // A missing figure becomes null and a zero stays 0, so a reader can tell "none left"
            // from "not known".
            const auto number = [&](const char* name, const std::optional<std::int64_t>& n) {
                line += std::string(",\"") + name + "\":" + (n ? std::to_string(*n) : "null");
            };
            number("ffd_current", d.ffdCurrent);
            number("ffd_drive", d.ffdDrive);
            number("registrations_left", d.registrationsLeft);
            // Three states: the outer test asks whether the value is known, and only then is the
            // value itself read.
            line += std::string(",\"memory_low\":") +
                    (!d.memoryLow ? "null" : *d.memoryLow ? "true" : "false");
            std::printf("%s}\n", line.c_str());
            continue;
        }
        // The verdict of the latest test; a report kept before verdicts were: its code in words.
        std::string test = !d.lastResultCode ? ""
                           : verdict ? date(d.lastTestDate) + " " + std::string(VerdictTitle(*verdict))
                                     : date(d.lastTestDate) + " " + ResultCodeWords(*d.lastResultCode);
        std::printf("%s%s\n",
                    (Cell(d.fn, 16) + Cell(d.regNumber, 20) + Cell(d.userInn, 12) +
                     Cell(std::to_string(d.documents), 10, true) + Cell(date(d.firstDocument), 10) +
                     Cell(date(d.lastDocument), 10))
                        .c_str(),
                    test.c_str());
    }
    return kOk;
}

// ParseOptions checks each value by itself; whether the three required options --fn, --format and
// --out were given is checked here, before the store is opened.
int RunExport(std::span<char*> args) {
    Options o;
    if (!ParseOptions("export", args, o, true)) return kUsage;
    // Stays empty both for a missing --format and for an unknown name, so one check below covers
    // the two. The names must match exactly, in lower case.
    std::optional<keeping::ExportFormat> format;
    if (o.format == "jsonl") format = keeping::ExportFormat::JsonLines;
    if (o.format == "csv") format = keeping::ExportFormat::Csv;
    if (o.format == "xlsx") format = keeping::ExportFormat::Xlsx;
    if (!o.query.fn || o.out.empty() || !format) {
        std::fprintf(stderr, "%s",
                     quillet::Tr("Usage: tavrel-cli store export --fn N [--from D] [--to D] "
                                 "--format jsonl|csv|xlsx --out F [--delimiter ';'] [--db URL]\n"));
        return kUsage;
    }
    auto store = OpenStore(o.db, store::Store::Access::Read);
    if (!store) return kFailure;
    std::size_t count = 0;
    std::string error;
    // count is used only after success and error only after failure.
    if (!keeping::ExportDocuments(*store, o.query, *format, o.out, count, error, {}, o.delimiter)) {
        std::fprintf(stderr, "tavrel-cli store export: %s\n", error.c_str());
        return kFailure;
    }
    std::fprintf(stderr, quillet::Tr("Documents exported: %zu\n"), count);
    return kOk;
}

}  // namespace tavrel::cli::storecmd
