// The stored values in the Windows registry (built only for Windows): under
// HKEY_CURRENT_USER\<root>, one subkey per key of the table ("General", "cmn", "eml", "store");
// texts as REG_SZ (UTF-16 in the registry, UTF-8 here), integers as REG_DWORD holding a signed
// 32-bit number. Passwords are written as they are given: the caller seals them.
#pragma once

#include <string_view>

#include "tavrel/settings/stored_values.h"

namespace tavrel::settings {

inline constexpr std::string_view kRegistryRoot = "SOFTWARE\\Tavrel\\CurrentVersion";

// Reads every value, opening the keys without creating them. nullopt for a value that is
// missing, of another registry type or out of its range (and for every value of a key that does
// not open).
StoredValues LoadFromRegistry(std::string_view root = kRegistryRoot);

// Writes every value that is held (nullopt: left as it is), creating the keys when needed. Ends
// at the first value that cannot be written and returns false; true when all were written.
bool SaveToRegistry(const StoredValues& values, std::string_view root = kRegistryRoot);

}  // namespace tavrel::settings
