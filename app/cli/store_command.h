// tavrel-cli store …: the shared parts of the store subcommands (the store to open, option
// values) and the subcommands themselves, one file each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "keep_in_store.h"
#include "store/store.h"

namespace tavrel::cli::storecmd {

// Opens the store of --db (when given) or of the settings; prints why not and returns null.
std::unique_ptr<store::Store> OpenStore(const std::string& db);

// Option values: nullopt (after a message on stderr) when the text is not one.
std::optional<std::uint64_t> Number(std::string_view option, std::string_view text);
// "123", "123.4", "123.45" (a comma works too) as kopecks.
std::optional<std::uint64_t> Kopecks(std::string_view text);
// "2026-12-16", "2026-12-16T10:18[:05]", "16.12.2026", "16.12.2026 10:18" as seconds since
// 1970; a date alone is the start of the day, or its last second when `endOfDay`.
std::optional<std::int64_t> DateSeconds(std::string_view text, bool endOfDay);

int RunAdd(std::span<char*> args);
int RunFind(std::span<char*> args);
int RunShow(std::span<char*> args);
int RunDrives(std::span<char*> args);
int RunExport(std::span<char*> args);

}  // namespace tavrel::cli::storecmd
