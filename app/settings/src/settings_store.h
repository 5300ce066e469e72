// Where TAppOptions is kept: one store per system (src/platform). Linux: QSettings' INI file
// ~/.config/Tavrel/CurrentVersion.conf; Windows: the registry under
// HKEY_CURRENT_USER\SOFTWARE\Tavrel\CurrentVersion (tavrel/settings/registry_store.h).
#pragma once

#include <string>

#include "tavrel/settings/stored_values.h"

namespace tavrel::settings_store {

using settings::StoredValues;

// Every value held; nullopt where one is missing or unreadable.
StoredValues Load();
// Writes the values held (nullopt: left as it is); false when the store could not be written.
bool Save(const StoredValues& values);
// Where the password seal keeps its key file (password_seal.h); Windows keeps none.
std::string KeyFilePath();

}  // namespace tavrel::settings_store
