// The one parse of the process, and how its data file is found (replaceable for tests).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace sorrel {

using InstallFileFinder = std::function<std::optional<std::filesystem::path>()>;

// Replaces the lookup of "FN_install.xml" (the current folder, then beside the libraries); an
// empty finder restores it.
void SetInstallFileFinder(InstallFileFinder finder);

// Waits for the running parse to end by itself (no abort); false when there is no parse.
bool WaitParse();

}  // namespace sorrel
