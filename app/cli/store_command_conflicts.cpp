// tavrel-cli store conflicts [--fn N]: the documents that arrived again with other content than
// the kept ones, with both fiscal signs and the file the other version came in.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "quillet/codepage.h"
#include "quillet/messages.h"
#include "store/export.h"
#include "store_command.h"

namespace tavrel::cli::storecmd {

namespace {

// When the store recorded it, in the local time of the bench (the store keeps the moment).
std::string LocalTime(std::int64_t seconds, const char* format) {
    const std::time_t at = std::time_t(seconds);
    std::tm local{};
    // A moment the system cannot convert gives an empty string, so one odd record leaves a blank
    // instead of ending the list.
    if (localtime_r(&at, &local) == nullptr) return {};
    char text[32] = "";
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// A missing sign becomes an empty cell in the table, which keeps it apart from a real sign of 0.
std::string Sign(const std::optional<std::uint64_t>& sign) {
    return sign ? std::to_string(*sign) : std::string();
}

// Begins with a comma, so it must follow another member of the object. The name is written without
// escaping and has to be a plain literal. A sign of 42 gives ,"new_fiscal_sign":42 and a missing
// one gives null.
void AppendSign(std::string& line, const char* name, const std::optional<std::uint64_t>& sign) {
    line += std::string(",\"") + name + "\":" + (sign ? std::to_string(*sign) : "null");
}

}  // namespace

// Reads the conflicts of one drive, or of the whole store when fn stays empty, and prints them in
// the order the store returns. Data goes to stdout, messages to stderr.
int RunConflicts(std::span<char*> args) {
    std::string db;
    std::optional<std::string> fn;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Both options take a value and share the assignment below: the conditional picks its
        // target, and emplace makes the optional hold a string to assign to. Without a following
        // argument the option ends in the usage message.
        if ((arg == "--db" || arg == "--fn") && i + 1 < args.size()) {
            (arg == "--db" ? db : fn.emplace()) = args[++i];
            // The number is checked at once, before the store is opened; DriveNumber has printed
            // the reason by then.
            if (arg == "--fn" && !DriveNumber(arg, *fn)) return kUsage;
        } else if (arg == "--json") {
            json = true;
        } else {
            std::fprintf(stderr, "%s",
                         quillet::Tr("Usage: tavrel-cli store conflicts [--fn N] [--db URL] "
                                     "[--json]\n"));
            return kUsage;
        }
    }
    auto store = OpenStore(db, store::Store::Access::Read);
    if (!store) return kFailure;
    std::vector<store::Conflict> conflicts;
    if (!store->Conflicts(fn, conflicts)) {
        std::fprintf(stderr, "tavrel-cli store conflicts: %s\n", store->Error().c_str());
        return kFailure;
    }
    // The widths here must match those of the rows below (17, 13, 16, 11, 17), or the titles stop
    // standing over their columns. JSON output has no heading, so each line of it is an object.
    if (!json)
        std::printf("%s\n", (Cell("ФН", 17) + Cell("Документ", 13) + Cell("ФП сохранённого", 16) +
                             Cell("ФП нового", 11) + Cell("Записано", 17) + "Файл")
                                .c_str());
    for (const store::Conflict& c : conflicts) {
        // One object a line. Texts that come from the data go through AppendJsonString, which
        // quotes them; the kind is one of two fixed words.
        if (json) {
            std::string line = "{\"fn\":";
            store::AppendJsonString(line, c.fn);
            line += ",\"number\":" + std::to_string(c.number);
            line += std::string(",\"kind\":\"") + (c.notification ? "notification" : "document") +
                    "\"";
            AppendSign(line, "kept_fiscal_sign", c.keptSign);
            AppendSign(line, "new_fiscal_sign", c.newSign);
            line += ",\"file\":";
            store::AppendJsonString(line, c.file);
            line += ",\"recorded_at\":";
            // Local time with no zone offset, so a reader of the JSON has to know the zone of the
            // machine that printed it.
            store::AppendJsonString(line, LocalTime(c.recordedAt, "%Y-%m-%dT%H:%M:%S"));
            std::printf("%s}\n", line.c_str());
            continue;
        }
        // Notifications are marked inside the number's cell: notification 12 shows as "увед. 12",
        // 8 of the 13 characters.
        const std::string number = (c.notification ? "увед. " : "") + std::to_string(c.number);
        // The file name comes last and without padding, so its length disturbs no column. It does
        // not pass through Cell and therefore needs PrintableUtf8 itself.
        std::printf("%s%s\n",
                    (Cell(c.fn, 17) + Cell(number, 13) + Cell(Sign(c.keptSign), 16) +
                     Cell(Sign(c.newSign), 11) + Cell(LocalTime(c.recordedAt, "%Y-%m-%d %H:%M"), 17))
                        .c_str(),
                    PrintableUtf8(c.file).c_str());
    }
    // Said on stderr, so that output sent to a file holds the heading alone. Finding no conflicts
    // still counts as success.
    if (!json && conflicts.empty())
        std::fprintf(stderr, "%s", quillet::Tr("No conflicts recorded\n"));
    return kOk;
}

}  // namespace tavrel::cli::storecmd
