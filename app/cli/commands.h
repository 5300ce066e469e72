// The subcommands of tavrel-cli. Each lives in a file of its own and registers here.
#pragma once

#include <span>
#include <string_view>

namespace tavrel::cli {

// Exit status of every subcommand.
enum Exit : int { kOk = 0, kFailure = 1, kUsage = 2, kNoLink = 3 };

struct Command {
    std::string_view name;
    std::string_view synopsis;          // shown by --help, e.g. "emulate [--scenario S.json]"
    std::string_view summary;           // one line
    int (*run)(std::span<char*> args);  // args after the command name
};

// The table of subcommands, in the order --help lists them.
std::span<const Command> Commands();

}  // namespace tavrel::cli
