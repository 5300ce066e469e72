// Windows: FlushFileBuffers writes the file's data and its metadata; NTFS keeps the folder entry
// in its journal, so there is no folder to flush as on POSIX.
#include <windows.h>

#include "file_sync.h"

namespace sorrel {

int SyncToDisk(const std::filesystem::path& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return int(GetLastError());
    const int error = FlushFileBuffers(h) ? 0 : int(GetLastError());
    CloseHandle(h);
    return error;
}

}  // namespace sorrel
