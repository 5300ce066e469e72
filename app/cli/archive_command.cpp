// tavrel-cli archive: downloads the drive's fiscal archive into an archive file through Sorrel's
// C interface, with a progress line and a time estimate; --demo runs against the built-in
// virtual drive.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "demo_drive.h"
#include "dokar/name_lists.h"
#include "download_progress.h"
#include "fnemu/virtual_drive.h"
#include "interrupt.h"
#include "keep_in_store.h"
#include "port_advice.h"
#include "quillet/messages.h"
#include "sorrel/sorrel.h"

namespace tavrel::cli {

namespace {

constexpr const char* kAppText = "Tavrel " TAVREL_VERSION;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A drive failure on one document shows as state 6 until the next document resets it; only a
// state 6 without progress for this long is the end of the download.
constexpr auto kSettleTime = std::chrono::milliseconds(2000);

struct Args {
    std::optional<std::string> port, out;
    std::optional<std::uint32_t> first, count, shifts;
    bool ex = false, demo = false, force = false, full = false;
};

std::optional<std::uint32_t> Number(std::string_view text) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<Args> ParseArgs(std::span<char*> args) {
    Args a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--demo" || arg == "--ex" || arg == "--force" || arg == "--full") {
            (arg == "--demo" ? a.demo : arg == "--ex" ? a.ex : arg == "--full" ? a.full : a.force) =
                true;
            continue;
        }
        const bool known = arg == "--port" || arg == "--out" || arg == "--first" ||
                           arg == "--count" || arg == "--shifts";
        if (!known) {
            UsageError(kArchiveCommand, "unexpected argument '%s'", args[i]);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            UsageError(kArchiveCommand, "%s needs a value", args[i]);
            return std::nullopt;
        }
        const std::string_view value = args[++i];
        if (arg == "--port") {
            a.port = value;
        } else if (arg == "--out") {
            a.out = value;
        } else {
            const auto n = Number(value);
            const bool fromOne = arg != "--count";
            if (!n || (fromOne && *n == 0)) {
                UsageError(kArchiveCommand, "%s needs a number%s", args[i - 1],
                           fromOne ? " from 1" : "");
                return std::nullopt;
            }
            (arg == "--first" ? a.first : arg == "--count" ? a.count : a.shifts) = *n;
        }
    }
    if (!a.out) {
        UsageError(kArchiveCommand, "give --out FILE");
        return std::nullopt;
    }
    if (a.demo && a.port) {
        UsageError(kArchiveCommand, "--demo uses its own port; drop --port");
        return std::nullopt;
    }
    if (a.shifts && (a.first || a.count)) {
        UsageError(kArchiveCommand,
                   "--shifts chooses the documents itself; drop --first and --count");
        return std::nullopt;
    }
    return a;
}

std::string StateText() {
    char text[512] = {};
    FNA_GetLastError(text, sizeof text);
    return text;
}

void PrintDrive(const SessionInfo& info) {
    std::printf("Номер ФН: %s\n", info.FnNumber);
    // The phase in the protocol's words, its code beside it.
    std::printf("Фаза жизни: %s (%u)\n",
                dokar::ListText(dokar::kListLifePhases, 10, info.Phase).c_str(),
                unsigned(info.Phase));
    std::printf("Рег. номер ККТ: %s\n", info.KktRegNumber);
    std::printf("ИНН ОФД: %s\n", info.OfdInn);
    std::printf("Номер последнего документа: %u\n", unsigned(info.LastDocNumber));
    std::printf("Первый неподтвержденный документ: %u\n", unsigned(info.FirstQueuedDoc));
    std::fflush(stdout);
}

void PrintErrorLog() {
    if (FNA_GetErrResult() == 1) return;
    std::string log(4096, '\0');
    if (FNA_GetErrorEx(log.data(), std::uint16_t(log.size())) != SORREL_OK) return;
    log.resize(log.find('\0'));
    // The library ends its lines with LF CR; a terminal wants LF.
    std::string text;
    for (char c : log)
        if (c != '\r') text += c;
    std::printf("Ошибки выгрузки:\n%s", text.c_str());
}

// How the download began, and what the progress line counts: from the document it continues
// with when it continues an earlier one.
struct Resumed {
    std::string text;
    std::uint32_t first = 0, count = 0;
};

Resumed ResumeOutcome(std::uint32_t first, std::uint32_t count) {
    Resumed r{{}, first, count};
    ResumeInfo info{};
    char text[512] = {};
    if (FNA_GetResume(&info, text, sizeof text) != SORREL_OK) return r;
    r.text = text;
    if (info.Outcome == SORREL_RESUME_CONTINUED) {
        r.first = info.FromDocument;
        r.count = info.LastDocument >= info.FromDocument
                      ? info.LastDocument - info.FromDocument + 1
                      : 0;
    }
    return r;
}

int RunArchive(std::span<char*> args) {
    const auto parsed = ParseArgs(args);
    if (!parsed) return kUsage;
    const Args& a = *parsed;
    // A batch cannot be asked: an earlier archive is replaced only when the user said so.
    if (!a.force && !OutputIsFree("archive", *a.out, N_("add --force to replace it"))) return kUsage;

    std::unique_ptr<fnemu::VirtualDrive> drive;
    std::string port;
    if (a.demo) {
        drive = StartDemoDrive("archive");
        if (!drive) return kFailure;
        port = drive->PortPath();
    } else if (const auto chosen = PortToUse(a.port)) {
        port = *chosen;
    } else {
        return NoPortSet(kArchiveCommand);
    }

    FNA_Close_Session();
    SessionInfo info{};
    const std::int32_t opened = FNA_Open_Session(port.c_str(), kAppText, &info);
    if (opened == SORREL_BAD_ARGUMENTS) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli archive: '%s' is not a port name\n"),
                     port.c_str());
        return kUsage;
    }
    if (opened != SORREL_OK) {
        const std::string state = StateText();
        std::fprintf(stderr, "tavrel-cli archive: %s: %s\n", port.c_str(),
                     opened == SORREL_NO_SESSION ? quillet::Tr("no session was created")
                                                 : state.c_str());
        ExplainSessionFailure(opened, port, state);
        FNA_Close_Session();
        return opened == SORREL_PORT_ERROR || opened == SORREL_DRIVE_FATAL ? kNoLink : kFailure;
    }
    PrintDrive(info);

    const std::uint32_t last = info.LastDocNumber;
    std::uint32_t first = a.first.value_or(1);
    if (a.shifts) {
        const std::int32_t found = FNA_FirstOfShifts(*a.shifts, &first);
        if (found != SORREL_OK) {
            std::fprintf(stderr,
                         quillet::Tr("tavrel-cli archive: the drive's last shifts could not be "
                                     "found (code %d)\n"),
                         int(found));
            FNA_Close_Session();
            return kFailure;
        }
        std::fprintf(stderr, quillet::Tr("The last %u shifts begin with document %u\n"),
                     unsigned(*a.shifts), unsigned(first));
    }
    const std::uint32_t count = a.count.value_or(first <= last ? last - first + 1 : 0);
    const auto begun = std::chrono::steady_clock::now();
    const std::uint32_t options = (a.ex ? SORREL_OPTION_ERROR_RECORDS : 0) |
                                  (a.full ? SORREL_OPTION_FULL_DOCUMENTS : 0);
    const std::int32_t started = FNA_Start_Resumable(first, count, a.out->c_str(), options);
    if (started != SORREL_OK && started != SORREL_NO_MORE_DATA) {
        const char* why =
            started == SORREL_FILE_ERROR ? "Недопустимое имя файла или закрыт доступ к "
                                           "указанной папке"
            : started == SORREL_BAD_ARGUMENTS ? "Неверный диапазон документов"
                                              : "Изменился ФН или возникла фатальная неисправность";
        std::fprintf(stderr, "tavrel-cli archive: %s (%s)\n", why, StateText().c_str());
        FNA_Close_Session();
        return started == SORREL_BAD_ARGUMENTS ? kUsage : kFailure;
    }
    const Resumed resumed = ResumeOutcome(first, count);
    if (!resumed.text.empty()) std::fprintf(stderr, "%s\n", resumed.text.c_str());
    std::fprintf(stderr, "Начало выгрузки архива ФН ...\n");

    std::uint32_t done = 0;
    std::int32_t state = SORREL_OK;
    {
        // Ctrl-C while the download runs stops it between documents, and a run into the same
        // file continues it.
        const AbortOnInterrupt interrupt(FNA_Abort_Downloading);
        state = WatchDownload(
            {FNA_GetState, "документов", resumed.first, resumed.count, kSettleTime, kPollInterval},
            done);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begun);
    std::printf("Окончание выгрузки архива ФН\n");
    std::printf("Всего документов: %u\n", unsigned(done));
    std::printf("Общее время выполнения: %s\n", FormatDuration(elapsed).c_str());
    if (state == SORREL_NO_MORE_DATA) {
        std::printf("Архив сохранен в файле %s\n", a.out->c_str());
    } else {
        std::printf("%s\n", StateText().c_str());
        PrintPartialFile(stdout, *a.out, N_("The documents read"));
        std::error_code ec;
        if (std::filesystem::exists(*a.out + SORREL_PARTIAL_SUFFIX SORREL_CHECKPOINT_SUFFIX, ec))
            std::printf("%s", quillet::Tr("Run the same command again to continue the download\n"));
    }
    PrintErrorLog();
    std::fflush(stdout);
    FNA_Close_Session();
    // The demo drive's archive is no drive of the centre's: it is not kept.
    if (state == SORREL_NO_MORE_DATA && !a.demo) KeepInStore(*a.out);
    return state == SORREL_NO_MORE_DATA ? kOk : kFailure;
}

}  // namespace

const Command kArchiveCommand{
    "archive",
    "[--port P] --out F.fnc [--first N] [--count M | --shifts K] [--full] [--ex] [--force] "
    "[--demo]",
    N_("downloads the drive's fiscal archive into an archive file"),
    N_("Downloads the fiscal archive of the drive on port P (see Ports below;\n"
       "default: the port of the settings) into the archive file F.fnc: documents N\n"
       "(default 1) to N+M-1 (default: to the last document). Drives that keep their\n"
       "archive as raw memory are read on to the archive's end. --ex: a document that\n"
       "cannot be read is replaced by an error record. --demo: the built-in virtual\n"
       "drive instead of --port.\n"
       "--shifts K: the documents of the drive's last K shifts, from the opening of\n"
       "the first of them to the last document.\n"
       "--full: whole documents, each as the drive keeps it: a receipt with its items\n"
       "(names, quantities, prices, VAT), so that 'parse' shows them and the store\n"
       "finds a receipt by an item's name. It takes an exchange with the drive for each\n"
       "field of a document (a dozen for a receipt, one more per item) where the plain\n"
       "download needs one or two per document, or less: choose the documents with\n"
       "--first/--count or --shifts. A document the drive does not give whole keeps its summary, and\n"
       "the errors of the download say so. A partial file of the plain download is not\n"
       "continued by --full (nor the other way round).\n"
       "The download writes F.fnc.partial and renames it to F.fnc once it is complete;\n"
       "a download that fails or is stopped (the link lost, Ctrl-C) leaves what it read\n"
       "in F.fnc.partial, with its checkpoint in F.fnc.partial.checkpoint. Run again\n"
       "into the same F.fnc with the same range, it continues from there (\"продолжаю с\n"
       "документа N из M\") and reads only the missing documents; the file it ends with\n"
       "is the one an uninterrupted download writes. A partial file of another drive,\n"
       "of another range, of a drive that has made documents since, or one that does\n"
       "not check out is never continued: it is renamed to F.fnc.partial.1 (.2, ...)\n"
       "and the download starts afresh.\n"
       "An existing F.fnc is replaced only with --force (and only by a complete\n"
       "download); without it the command refuses to start.\n"
       "Read the file with 'tavrel-cli parse F.fnc'.\n"
       "Exit status: 0 done, 1 failure, 2 usage error or no port set, 3 no link with\n"
       "the drive.\n"),
    RunArchive};

}  // namespace tavrel::cli
