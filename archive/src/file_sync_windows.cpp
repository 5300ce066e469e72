// Windows: FlushFileBuffers writes the file's data and its metadata; NTFS keeps the folder entry
// in its journal, so there is no folder to flush as on POSIX.
#include <windows.h>

#include <cerrno>

#include "file_sync.h"

namespace sorrel {
namespace {

// The file errors of the session are errno values on both systems (the C runtime's own file
// functions set errno); a Windows error code of the same number means something else
// (ERROR_PATH_NOT_FOUND is 3, ESRCH).
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

}  // namespace

int SyncToDisk(const std::filesystem::path& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
    const int error = FlushFileBuffers(h) ? 0 : ErrnoOf(GetLastError());
    CloseHandle(h);
    return error;
}

}  // namespace sorrel
