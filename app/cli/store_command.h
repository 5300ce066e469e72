// tavrel-cli store …: the shared parts of the store subcommands (the store to open, option
// values) and the subcommands themselves, one file each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keep_in_store.h"
#include "store/store.h"
#include "tavrel/keeping.h"

namespace tavrel::cli::storecmd {

// Opens the store of --db (when given) or of the settings; prints why not and returns null. The
// commands that only read open it for reading: a store that does not exist is an error then.
std::unique_ptr<store::Store> OpenStore(const std::string& db, store::Store::Access access);

// Option values: nullopt (after a message on stderr) when the text is not one, or not one that
// its field holds (a whole number up to `max`; a drive's number).
std::optional<std::uint64_t> Number(std::string_view option, std::string_view text,
                                    std::uint64_t max);
bool DriveNumber(std::string_view option, std::string_view text);
// A CSV delimiter: "," or ";".
std::optional<char> Delimiter(std::string_view option, std::string_view text);

// A table cell of `width` characters (UTF-8 counted by characters, not bytes), padded with
// blanks on the right, or on the left when `right`. Control characters (a file's header may hold
// a terminal's escape sequences) and broken bytes are shown as U+FFFD.
std::string Cell(std::string_view raw, std::size_t width, bool right = false);

// The drives of the store that `args` (--db URL, --json) name, for the subcommand `command`;
// nothing, after a message and with the exit status in `status`, when the arguments are not its
// (`usage` is printed then) or the store cannot be read.
std::optional<std::vector<store::DriveRow>> ReadDrives(std::span<char*> args, const char* command,
                                                       const char* usage, bool& json, int& status);

// The lines about keeping and conflicts in the user's language.
const keeping::KeepingTexts& KeepingTexts();

int RunAdd(std::span<char*> args);
int RunFind(std::span<char*> args);
int RunShow(std::span<char*> args);
int RunDrives(std::span<char*> args);
int RunExport(std::span<char*> args);
int RunFleet(std::span<char*> args);
int RunConflicts(std::span<char*> args);

}  // namespace tavrel::cli::storecmd
