#include "commands.h"

namespace tavrel::cli {

int RunParse(std::span<char*> args);
int RunEmulate(std::span<char*> args);
int RunPorts(std::span<char*> args);

std::span<const Command> Commands() {
    // Filled as the subcommands arrive, in the order --help lists them.
    static const Command kCommands[] = {
        {"parse", "parse FILE [--out TEXT]", "archive or notification file to text", RunParse},
        {"emulate", "emulate [--scenario S.json] [--baud N] [--zero-delay]",
         "starts the virtual drive, prints its port path, serves until stopped", RunEmulate},
        {"ports", "ports", "serial ports with their USB adapters", RunPorts},
    };
    return kCommands;
}

}  // namespace tavrel::cli
