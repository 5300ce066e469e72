// Keeping downloaded and saved files in the archive store (store_command.cpp; a no-op in the
// Windows build, store_windows.cpp).
#pragma once

#include <string>

namespace tavrel::cli {

// After a download or a save: keeps the file in the store when the settings say so (store/Auto);
// a store that cannot be reached is reported on stderr and changes nothing else.
void KeepInStore(const std::string& file);

}  // namespace tavrel::cli
