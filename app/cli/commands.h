// The subcommands of tavrel-cli. Each lives in a file of its own and defines its table entry
// there, beside the options it parses; main answers `COMMAND --help` from the entry.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::cli {

// Exit status of every subcommand.
enum Exit : int { kOk = 0, kFailure = 1, kUsage = 2, kNoLink = 3 };

struct Command {
    std::string_view name;
    std::string_view synopsis;  // the arguments after the name, e.g. "[--scenario S.json]"
    std::string_view summary;   // one line, for the list of commands
    std::string_view help;      // the text under the usage line; empty: run answers --help itself
    int (*run)(std::span<char*> args);  // args after the command name; --help never reaches it
};

extern const Command kTestCommand, kSettingsCommand, kSaveCommand, kVerifyCommand,
    kViewCommand, kArchiveCommand, kNotificationsCommand, kParseCommand, kEmulateCommand,
    kPortsCommand, kStoreCommand;

// The table of subcommands, in the order --help lists them.
std::span<const Command* const> Commands();

// `lead`, then the words of `text` each after a blank, broken before 80 columns; continuation
// lines start the next word at column `indent` (at least 1). A bracketed group ("[--port P]") is
// never broken.
void PrintWrapped(std::FILE* out, std::string lead, std::string_view text, std::size_t indent);

// "Usage: tavrel-cli NAME SYNOPSIS", wrapped under its first argument.
void PrintUsage(std::FILE* out, const Command& command);

// printf into a string (a translated format with its values).
[[gnu::format(printf, 1, 2)]] std::string Formatted(const char* format, ...);

// A usage error of `command`: "tavrel-cli NAME: message", the usage line and where the help is,
// on stderr. Returns kUsage.
[[gnu::format(printf, 2, 3)]] int UsageError(const Command& command, const char* format, ...);

}  // namespace tavrel::cli
