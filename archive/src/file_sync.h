// Making a written file durable before anything depends on it (platform layer: one file per OS).
#pragma once

#include <filesystem>

namespace sorrel {

// Flushes the file at `path` and the folder entry that names it to the storage device. Returns
// 0, or the error as an errno value on every system (as the session's other file errors).
int SyncToDisk(const std::filesystem::path& path);

}  // namespace sorrel
