// tavrel-cli: every job of the Tavrel window as a subcommand, for batch work and for tests.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "commands.h"

namespace {

using tavrel::cli::Commands;

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: tavrel-cli COMMAND [OPTIONS]\n"
                 "\n"
                 "Examines a fiscal drive (ФН) through a serial adapter: diagnostic test,\n"
                 "test reports, archive and marking-notification downloads.\n"
                 "\n"
                 "Commands:\n");
    // Synopsis and summary side by side; a long synopsis gets its summary on the next line.
    constexpr int kColumn = 40;
    for (const auto& c : Commands()) {
        const int width = int(c.synopsis.size());
        if (width + 3 <= kColumn) {
            std::fprintf(out, "  %-*.*s %.*s\n", kColumn - 3, width, c.synopsis.data(),
                         int(c.summary.size()), c.summary.data());
        } else {
            std::fprintf(out, "  %.*s\n%*s%.*s\n", width, c.synopsis.data(), kColumn, "",
                         int(c.summary.size()), c.summary.data());
        }
    }
    std::fprintf(out,
                 "\n"
                 "Ports: a name containing '/' is a device path (/dev/ttyUSB0, /dev/pts/5);\n"
                 "COMn is /dev/ttyS(n-1).\n"
                 "Exit status: 0 success, 1 failure, 2 usage error, 3 no link with the drive.\n"
                 "'tavrel-cli COMMAND --help' describes one command.\n");
}

}  // namespace

int main(int argc, char** argv) {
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
    for (const auto& c : Commands()) {
        if (c.name == name) return c.run(std::span(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tavrel-cli: unknown command '%s'\n\n", argv[1]);
    PrintHelp(stderr);
    return tavrel::cli::kUsage;
}
