// tavrel-cli: every job of the Tavrel window as a subcommand, for batch work and for tests.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "console.h"
#include "quillet/messages.h"

namespace {

using quillet::Tr;
using tavrel::cli::Command;
using tavrel::cli::Commands;

void PrintHelp(std::FILE* out) {
    std::fprintf(out, "%s",
                 Tr("Usage: tavrel-cli COMMAND [OPTIONS]\n"
                    "\n"
                    "Examines a fiscal drive (FN) through a serial adapter: diagnostic test,\n"
                    "test reports, archive and marking-notification downloads.\n"
                    "\n"
                    "Commands:\n"));
    // Synopsis and summary side by side; a long synopsis gets its summary on the next line.
    constexpr std::size_t kColumn = 40;
    // The synopsis shares the line with the name only if both fit and leave a space before the
    // summary's column. For `parse` that is 7 + 1 + 26 + 1 = 35, within 40, so the line is padded
    // to 39 characters and the summary follows. For `notifications` it is 15 + 1 + 27 + 1 = 44, so
    // the summary starts on a line of its own, behind 39 spaces.
    for (const Command* c : Commands()) {
        const std::string lead = "  " + std::string(c->name);
        if (lead.size() + 1 + c->synopsis.size() + 1 <= kColumn) {
            std::string line = lead + " " + std::string(c->synopsis);
            line.resize(kColumn - 1, ' ');
            tavrel::cli::PrintWrapped(out, line, Tr(c->summary.data()), kColumn);
        } else {
            tavrel::cli::PrintWrapped(out, lead, c->synopsis, lead.size() + 1);
            tavrel::cli::PrintWrapped(out, std::string(kColumn - 1, ' '), Tr(c->summary.data()),
                                      kColumn);
        }
    }
    std::fprintf(out, "\n%s", Tr(tavrel::cli::PortNamesHelp()));
    std::fprintf(out, "%s",
                 Tr("Exit status: 0 success, 1 failure, 2 usage error, 3 no link with the drive.\n"
                    "'tavrel-cli COMMAND --help' describes one command.\n"));
}

// The place of the word does not matter: `--out -h` shows the help too, it does not name a file
// `-h`.
bool AsksForHelp(std::span<char*> args) {
    for (const std::string_view a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    tavrel::cli::PrepareConsole();
    quillet::InitMessages();
    // Every command reads its arguments as UTF-8 (file names with Cyrillic letters).
    std::vector<std::string> utf8 = tavrel::cli::Utf8Arguments(argc, argv);
    // These pointers lead into the strings of `utf8`, so that vector must stay alive and unchanged
    // until the command has returned. The closing null keeps the form of a real argv, and `argc`
    // below is taken from `utf8` so as not to count it.
    std::vector<char*> pointers;
    for (std::string& a : utf8) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = int(utf8.size());
    argv = pointers.data();
    if (argc < 2) {
        PrintHelp(stderr);
        return tavrel::cli::kUsage;
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return tavrel::cli::kOk;
    }
    if (name == "--version") {
        std::printf("tavrel-cli %s\n", TAVREL_VERSION);
        return tavrel::cli::kOk;
    }
    for (const Command* c : Commands()) {
        if (c->name != name) continue;
        // The command sees only what follows its own name; the program name and the command name
        // are cut off. With no further arguments the span is empty.
        const std::span<char*> args(argv + 2, argv + argc);
        // A command without a help text of its own, such as `emulate`, gets `--help` passed on in
        // its arguments, and its own parser has to answer it.
        if (!c->help.empty() && AsksForHelp(args)) {
            tavrel::cli::PrintUsage(stdout, *c);
            std::fprintf(stdout, "%s", Tr(c->help.data()));
            // The port names differ between the systems: each command that takes one says which.
            if (c->synopsis.find("--port") != std::string_view::npos)
                std::fprintf(stdout, "%s", Tr(tavrel::cli::PortNamesHelp()));
            return tavrel::cli::kOk;
        }
        return c->run(args);
    }
    std::fprintf(stderr, Tr("tavrel-cli: unknown command '%s'\n\n"), argv[1]);
    PrintHelp(stderr);
    return tavrel::cli::kUsage;
}
