// tavrel-cli store add FILE…: keeps files in the store, with progress and a summary.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "download_progress.h"
#include "quillet/messages.h"
#include "store_command.h"
#include "tavrel/keeping.h"
#include "tavrel/settings.h"

namespace tavrel::cli::storecmd {

// Adds the named files to the store one after another and sums up the results. The arguments are
// checked in full before the store is opened, so a wrong option leaves everything untouched. Each
// file has its own progress display, which is ended before the file's result is printed, since
// both go to stderr. A file that fails does not stop those after it; failures and refusals are
// counted and decide the exit status at the end.
int RunAdd(std::span<char*> args) {
    std::string db;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A --db without a value after it fails this test and is reported as unexpected by the
        // next branch.
        if (arg == "--db" && i + 1 < args.size()) {
            db = args[++i];
        } else if (arg.starts_with("--")) {
            std::fprintf(stderr, quillet::Tr("tavrel-cli store add: unexpected argument '%s'\n"),
                         args[i]);
            return kUsage;
        } else {
            // Whatever does not begin with two dashes is a file name, so "-x" is one as well.
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s", quillet::Tr("Usage: tavrel-cli store add [--db URL] FILE...\n"));
        return kUsage;
    }
    // Unlike the subcommands that read, this one asks for Create access, as the first add may find
    // no store yet.
    auto store = OpenStore(db, store::Store::Access::Create);
    if (!store) return kFailure;
    // The text starts with a line break, so the notice gets a line of its own when progress is
    // standing on the same stream.
    store->OnWait([](const std::string& what) {
        std::fprintf(stderr, quillet::Tr("\nWaiting for: %s...\n"), what.c_str());
    });
    const TAppOptions options = LoadOptions();

    // The first three and failed count files; conflicts counts documents, so one file can add
    // several to it.
    std::size_t added = 0, known = 0, refused = 0, conflicts = 0, failed = 0;
    for (const std::string& file : files) {
        DownloadProgress progress(stderr, "килобайт");
        store::ImportResult result;
        bool ok = keeping::AddFile(*store, file, options.CertConst, result,
                                   [&](std::uint64_t done, std::uint64_t total) {
                                       // Both figures are divided alike to match the unit shown:
                                       // 1536 of 4096 bytes appears as 1 of 4.
                                       progress.Update(done / 1024, total / 1024);
                                   });
        progress.End();
        // A false result is an error of the store, whose text is in store->Error(); a file the
        // store turned down arrives below as Outcome::Refused.
        if (!ok) {
            ++failed;
            std::fprintf(stderr, quillet::Tr("%s: not kept: %s\n"), file.c_str(),
                         store->Error().c_str());
            continue;
        }
        std::fprintf(stderr, "%s\n", keeping::DescribeResult(file, result).c_str());
        for (const std::string& line : keeping::ConflictLines(result.conflicts, KeepingTexts()))
            std::fprintf(stderr, "  %s\n", line.c_str());
        switch (result.outcome) {
            case store::ImportResult::Outcome::Added:
                ++added;
                break;
            case store::ImportResult::Outcome::AlreadyThere:
                ++known;
                break;
            case store::ImportResult::Outcome::Refused:
                ++refused;
                break;
        }
        conflicts += result.conflicts.size();
    }
    std::fprintf(stderr,
                 quillet::Tr("In all: new files %zu, already there %zu, with conflicts %zu, "
                             "refused %zu, store errors %zu\n"),
                 added, known, conflicts, refused, failed);
    // Conflicts and files already kept do not spoil the status: adding the same files twice still
    // ends with kOk.
    return refused + failed == 0 ? kOk : kFailure;
}

}  // namespace tavrel::cli::storecmd
