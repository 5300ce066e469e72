// tavrel-cli store add|find|show|drives|export: the archive store from the terminal.
#include "store_command.h"

#include <chrono>
#include <cstdio>

#include "commands.h"
#include "tavrel/keeping.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

namespace {

void Usage(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: tavrel-cli store COMMAND [--db URL] …\n"
        "Keeps archive files, notification files and certified test reports in one store and\n"
        "searches them.\n"
        "\n"
        "  add FILE…                 keeps the files (told by content, not by name); a file\n"
        "                            already kept changes nothing\n"
        "  find [--fn N] [--doc N] [--fp N] [--type T] [--from D] [--to D] [--sum X]\n"
        "       [--text WORDS] [--limit N] [--json]\n"
        "                            a table of documents (--json: one JSON object a line)\n"
        "  show FN DOC               one document as `tavrel-cli parse` renders it\n"
        "  drives [--json]           every drive: documents, their dates, the last test result\n"
        "  export --fn N [--from D] [--to D] --format jsonl|csv --out F\n"
        "                            the drive's documents as JSON Lines or CSV\n"
        "\n"
        "Dates: 2026-12-16, 2026-12-16T10:18, 16.12.2026 or \"16.12.2026 10:18\"; --to takes the\n"
        "whole day of a date alone. Sums in roubles: 1500 or 1500.50.\n"
        "--db URL: a SQLite file, or a PostgreSQL connection string (postgresql://user@host/db or\n"
        "\"host=… dbname=…\"); without it the settings' store/Url, else the file\n"
        "~/.local/share/Tavrel/store.sqlite.\n");
}

struct Subcommand {
    std::string_view name;
    int (*run)(std::span<char*>);
};

constexpr Subcommand kSubcommands[] = {
    {"add", storecmd::RunAdd},       {"find", storecmd::RunFind},
    {"show", storecmd::RunShow},     {"drives", storecmd::RunDrives},
    {"export", storecmd::RunExport},
};

}  // namespace

int RunStore(std::span<char*> args) {
    if (args.empty()) {
        Usage(stderr);
        return kUsage;
    }
    std::string_view name = args[0];
    if (name == "--help" || name == "-h") {
        Usage(stdout);
        return kOk;
    }
    for (const Subcommand& sub : kSubcommands)
        if (sub.name == name) return sub.run(args.subspan(1));
    std::fprintf(stderr, "tavrel-cli store: unknown command '%s'\n", args[0]);
    Usage(stderr);
    return kUsage;
}

void KeepInStore(const std::string& file) {
    std::string message = keeping::KeepWrittenFile(LoadOptions(), file);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
}

namespace storecmd {

std::unique_ptr<store::Store> OpenStore(const std::string& db) {
    TAppOptions options = LoadOptions();
    store::Location location = keeping::StoreLocation(options, db);
    std::string error;
    auto opened = store::Store::Open(location, error);
    if (!opened)
        std::fprintf(stderr, "tavrel-cli store: хранилище недоступно: %s\n", error.c_str());
    return opened;
}

std::optional<std::uint64_t> Number(std::string_view option, std::string_view text) {
    std::uint64_t value = 0;
    bool ok = !text.empty() && text.size() <= 19;
    for (char c : text) {
        if (c < '0' || c > '9') ok = false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (!ok) {
        std::fprintf(stderr, "tavrel-cli store: %.*s ждёт число, а не '%.*s'\n",
                     int(option.size()), option.data(), int(text.size()), text.data());
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> Kopecks(std::string_view text) {
    std::size_t point = text.find_first_of(".,");
    std::string_view whole = text.substr(0, point);
    std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 15 || part.size() > 2) return std::nullopt;
    std::uint64_t kopecks = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        kopecks = kopecks * 10 + std::uint64_t(c - '0');
    }
    std::uint64_t fraction = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        char c = i < part.size() ? part[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        fraction = fraction * 10 + std::uint64_t(c - '0');
    }
    return kopecks * 100 + fraction;
}

std::optional<std::int64_t> DateSeconds(std::string_view text, bool endOfDay) {
    auto digits = [&](std::size_t at, std::size_t n) -> int {
        if (at + n > text.size()) return -1;
        int value = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    int y, m, d;
    std::size_t rest;
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    } else if (text.size() >= 10 && text[2] == '.' && text[5] == '.') {
        d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
    } else {
        return std::nullopt;
    }
    rest = 10;
    using namespace std::chrono;
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    year_month_day ymd{year(y), month(unsigned(m)), day(unsigned(d))};
    if (!ymd.ok()) return std::nullopt;
    std::int64_t seconds = sys_days(ymd).time_since_epoch().count() * 86400LL;
    if (rest == text.size()) return seconds + (endOfDay ? 86399 : 0);
    if (text[rest] != 'T' && text[rest] != ' ') return std::nullopt;
    int hh = digits(rest + 1, 2), mm = digits(rest + 4, 2), ss = 0;
    if (hh < 0 || mm < 0 || hh > 23 || mm > 59 || text.size() < rest + 6 || text[rest + 3] != ':')
        return std::nullopt;
    std::size_t end = rest + 6;
    if (text.size() > end) {
        ss = digits(end + 1, 2);
        if (text[end] != ':' || ss < 0 || ss > 59 || text.size() != end + 3) return std::nullopt;
    }
    return seconds + hh * 3600 + mm * 60 + ss;
}

}  // namespace storecmd

// Its help is its own (Usage above): the subcommands have options of their own.
const Command kStoreCommand{"store", "add|find|show|drives|export …",
                            "the archive store: keep files, search, export", "", RunStore};

}  // namespace tavrel::cli
