// The few operating-system facts that the TLV part of Dokar needs; one implementation per OS.
#pragma once

#include <filesystem>
#include <optional>

namespace dokar::platform {

// The folder that holds the Dokar library itself; empty when the system cannot tell.
std::optional<std::filesystem::path> LibraryFolder();

}  // namespace dokar::platform
