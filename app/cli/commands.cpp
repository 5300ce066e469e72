#include "commands.h"

namespace tavrel::cli {

std::span<const Command> Commands() {
    // Filled as the subcommands arrive, in the order --help lists them.
    return {};
}

}  // namespace tavrel::cli
