// tavrel-cli store add|find|show|drives|export: the archive store from the terminal.
#include "store_command.h"

#include <cstdio>

#include "quillet/codepage.h"

#include "commands.h"
#include "quillet/messages.h"
#include "tavrel/keeping.h"
#include "tavrel/settings.h"
#include "tavrel/store_search.h"

namespace tavrel::cli {

namespace {

// Dispatches the store subcommands and holds the helpers they share. RunStore picks an entry of
// kSubcommands by the first argument and hands it the arguments that follow; a request for help is
// answered before any subcommand runs. The helpers in storecmd print their own message on stderr
// when a value or the store is not usable, so a caller only has to return an exit status.
// KeepInStore is the other way in: it puts a file already written into the store of the settings
// and prints what came of it.
void Usage(std::FILE* out) {
    std::fprintf(
        out, "%s",
        quillet::Tr(
            "Usage: tavrel-cli store COMMAND [--db URL] ...\n"
            "Keeps archive files, notification files and certified test reports in one store and\n"
            "searches them.\n"
            "\n"
            "  add FILE...               keeps the files (told by content, not by name); a file\n"
            "                            already kept changes nothing\n"
            "  find [--fn N] [--doc N] [--fp N] [--type T] [--from D] [--to D] [--sum X]\n"
            "       [--text WORDS] [--order number|time] [--limit N] [--json]\n"
            "                            a table of documents (--json: one JSON object a line)\n"
            "  show FN DOC               one document as `tavrel-cli parse` renders it\n"
            "  drives [--json]           every drive: documents, their dates, the last verdict\n"
            "  fleet [--expiring DAYS] [--verdict ok|warning|fault|no-link]\n"
            "        [--waiting-older DAYS] [--order fn|verdict|expiry|waiting|test|archive]\n"
            "        [--json | --csv [--delimiter ';'] | --xlsx F]\n"
            "                            every drive's fate: the last verdict, days of validity\n"
            "                            left, documents waiting for the operator and how long,\n"
            "                            marking notifications held, the last test, the last\n"
            "                            archive download and whether it is whole\n"
            "  export --fn N [--from D] [--to D] --format jsonl|csv|xlsx --out F\n"
            "                            the drive's documents as JSON Lines, CSV or XLSX\n"
            "  conflicts [--fn N] [--json]\n"
            "                            documents that arrived again with other content: the\n"
            "                            fiscal signs of the kept one and of the other, its file\n"
            "\n"
            "CSV: UTF-8 with a byte order mark; --delimiter ';' for a spreadsheet in Russian (money\n"
            "then has a decimal comma). The numbers of drives and registers, fiscal signs and INNs\n"
            "are written as =\"0000078900012345\", which a spreadsheet keeps as that text, leading\n"
            "zeros and all (a program reading the file takes the text between =\" and \"). XLSX:\n"
            "numbers, money and dates as such, those numbers as text.\n"
            "\n"
            "Dates: 2026-12-16, 2026-12-16T10:18, 16.12.2026 or \"16.12.2026 10:18\"; --to takes "
            "the\n"
            "whole day of a date alone. Sums in roubles: 1500 or 1500.50.\n"
            "--db URL: a SQLite file, or a PostgreSQL connection string (postgresql://user@host/db "
            "or\n"
            "\"host=... dbname=...\"); without it the settings' store/Url, else the file\n"
            "~/.local/share/Tavrel/store.sqlite.\n"));
}

// One entry of the dispatch table: the word typed after "store" and the function that runs it.
struct Subcommand {
    std::string_view name;
    // Receives the arguments after the subcommand's name and returns the exit status of the
    // program's command.
    int (*run)(std::span<char*>);
};

// RunStore compares names exactly and takes the first match, so each name must stand here once. A
// subcommand missing from the table is answered as unknown, even when the usage text lists it.
constexpr Subcommand kSubcommands[] = {
    {"add", storecmd::RunAdd},       {"find", storecmd::RunFind},     {"show", storecmd::RunShow},
    {"drives", storecmd::RunDrives}, {"export", storecmd::RunExport}, {"fleet", storecmd::RunFleet},
    {"conflicts", storecmd::RunConflicts},
};

}  // namespace

// Usage goes to stdout with kOk when it was asked for, and to stderr with kUsage when the command
// line was wrong, so a script reading stdout never gets the help text in place of data.
int RunStore(std::span<char*> args) {
    if (args.empty()) {
        Usage(stderr);
        return kUsage;
    }
    // Reading args[0] relies on the check for an empty span above.
    std::string_view name = args[0];
    if (name == "--help" || name == "-h") {
        Usage(stdout);
        return kOk;
    }
    // A linear search is enough for a handful of names; falling out of the loop means that no name
    // matched.
    for (const Subcommand& sub : kSubcommands) {
        if (sub.name != name) continue;
        // One usage text tells every command's options.
        for (const char* arg : args.subspan(1)) {
            // The word counts wherever it stands after the subcommand, so "store find --fn 1
            // --help" prints the help and opens no store.
            if (std::string_view(arg) == "--help" || std::string_view(arg) == "-h") {
                Usage(stdout);
                return kOk;
            }
        }
        // The name is cut off: for "store show 1 2" the subcommand sees "1" and "2" only.
        return sub.run(args.subspan(1));
    }
    std::fprintf(stderr, quillet::Tr("tavrel-cli store: unknown command '%s'\n"), args[0]);
    Usage(stderr);
    return kUsage;
}

// Returns nothing, so a store that does not take the file shows only in the lines on stderr and
// cannot change the caller's exit status. The store is the one of the settings, as there is no
// --db here.
void KeepInStore(const std::string& file) {
    const keeping::KeepOutcome kept = keeping::KeepWrittenFile(LoadOptions(), file);
    for (const std::string& line : keeping::KeepingLines(kept, storecmd::KeepingTexts()))
        std::fprintf(stderr, "%s\n", line.c_str());
}

namespace storecmd {

const keeping::KeepingTexts& KeepingTexts() {
    using quillet::Tr;
    // The initializers are matched to the fields of keeping::KeepingTexts by position, so their
    // order must follow the struct's. The number, kind and order of the % placeholders must stay
    // as they are too, in translations as well. Being static, the texts are translated at the
    // first call and kept: a language chosen after that does not reach them.
    static const keeping::KeepingTexts texts{
        Tr("Kept in the store: %s (documents new: %zu, already there: %zu)"),
        Tr("Kept in the store: %s (notifications new: %zu, already there: %zu)"),
        Tr("Kept in the store: %s (test report)"),
        Tr("Already in the store: %s (a file of the same content)"),
        Tr("The file is written, but the store %s did not take it: %s"),
        Tr("The file is written, but not kept in the store %s: %s"),
        Tr("Document %u of drive %s differs from the kept one: fiscal sign of the kept %s, of "
           "the new %s"),
        Tr("Notification %u of drive %s differs from the kept one"),
        Tr("none"),
        Tr("... and %zu more conflicts"),
        Tr("The store keeps the first; every conflict: tavrel-cli store conflicts --fn %s"),
    };
    // A reference to the static object, valid for the rest of the run; callers need not copy it.
    return texts;
}

// The caller owns the store returned, and it is closed with the pointer. Null means that the
// reason has been printed, so callers return kFailure without another message.
std::unique_ptr<store::Store> OpenStore(const std::string& db, store::Store::Access access) {
    // Only the text of --db is looked at, since that is what shows in the process list; a password
    // from the settings gives no warning. The warning does not stop the command.
    if (store::HasPassword(db))
        std::fprintf(stderr, "%s",
                     quillet::Tr("Warning: every user of this machine sees a password in --db "
                                 "(ps); keep it in ~/.pgpass or in tavrel-cli settings "
                                 "--store-password-stdin\n"));
    TAppOptions options = LoadOptions();
    // Both sources go in together: the settings supply the store when db is empty, which is how
    // callers say that --db was not given.
    store::Location location = keeping::StoreLocation(options, db);
    std::string error;
    auto opened = store::Store::Open(location, error, access);
    if (!opened)
        std::fprintf(stderr, quillet::Tr("tavrel-cli store: the store cannot be reached: %s\n"),
                     error.c_str());
    return opened;
}

// The option's name is passed only for the message. The bounds are inclusive: with max 100000 the
// text "100000" is taken and "100001" is refused.
std::optional<std::uint64_t> Number(std::string_view option, std::string_view text,
                                    std::uint64_t max) {
    // ParseWhole decides what counts as a number; an empty result covers both a text that is not
    // one and a value above max.
    auto value = keeping::ParseWhole(text, max);
    if (!value)
        std::fprintf(stderr,
                     quillet::Tr("tavrel-cli store: %.*s takes a whole number from 0 to %llu, not "
                                 "'%s'\n"),
                     int(option.size()), option.data(), (unsigned long long)max,
                     PrintableUtf8(text).c_str());
    // The optional is handed on as it is, so 0 is a valid answer: callers must test the optional
    // and not the number.
    return value;
}

// A text longer than the width is not cut: it pushes the rest of the line to the right, but no
// character of a number is lost. The blank added at the end keeps neighbouring columns apart even
// then, so a cell takes at least width + 1 places.
std::string Cell(std::string_view raw, std::size_t width, bool right) {
    // The replacement comes before the counting, because it may change the length; the width must
    // be that of the text really printed.
    const std::string text = PrintableUtf8(raw);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted. "ФН"
    // is four bytes but two characters: in a cell of 17 it gets 15 blanks and the separator.
    std::size_t characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    // The comparison guards the subtraction: both values are unsigned, and 17 characters in a cell
    // of 16 would otherwise wrap round to a huge count.
    std::string pad(characters < width ? width - characters : 0, ' ');
    return right ? pad + text + " " : text + pad + " ";
}

// Sets json and status itself, whatever they held before. The status is kUsage for wrong
// arguments, kFailure for the store and kOk together with a list, which may be empty.
std::optional<std::vector<store::DriveRow>> ReadDrives(std::span<char*> args, const char* command,
                                                       const char* usage, bool& json, int& status) {
    std::string db;
    json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A --db standing last has no value and falls through to the usage message. When it is
        // repeated, the last one wins.
        if (arg == "--db" && i + 1 < args.size()) {
            db = args[++i];
        } else if (arg == "--json") {
            json = true;
        } else {
            std::fprintf(stderr, "%s", usage);
            status = kUsage;
            return std::nullopt;
        }
    }
    // Set ahead of the steps that can fail, so that both early returns below carry it; it becomes
    // kOk only once the drives are read.
    status = kFailure;
    auto store = OpenStore(db, store::Store::Access::Read);
    if (!store) return std::nullopt;
    std::vector<store::DriveRow> drives;
    if (!store->Drives(drives)) {
        std::fprintf(stderr, "tavrel-cli store %s: %s\n", command, store->Error().c_str());
        return std::nullopt;
    }
    status = kOk;
    return drives;
}

// The limit in the message comes from the same constant as the library's, so the two cannot drift
// apart.
bool DriveNumber(std::string_view option, std::string_view text) {
    if (keeping::IsDriveNumber(text)) return true;
    std::fprintf(stderr,
                 quillet::Tr("tavrel-cli store: %.*s takes a drive number (up to %zu digits), not "
                             "'%s'\n"),
                 int(option.size()), option.data(), keeping::kDriveNumberDigits,
                 PrintableUtf8(text).c_str());
    return false;
}

// The whole text is compared, so an empty value or ";;" is refused and text[0] is read only when
// there is exactly one character.
std::optional<char> Delimiter(std::string_view option, std::string_view text) {
    if (text == "," || text == ";") return text[0];
    std::fprintf(stderr, quillet::Tr("tavrel-cli store: %.*s takes ',' or ';', not '%s'\n"),
                 int(option.size()), option.data(), PrintableUtf8(text).c_str());
    return std::nullopt;
}

}  // namespace storecmd

// Its help is its own (Usage above): the subcommands have options of their own.
const Command kStoreCommand{"store", "add|find|show|drives|fleet|export …",
                            N_("the archive store: keep files, search, export"), "", RunStore};

}  // namespace tavrel::cli
