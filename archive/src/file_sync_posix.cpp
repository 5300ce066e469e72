#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_sync.h"

namespace sorrel {
namespace {

int SyncOne(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace

int SyncToDisk(const std::filesystem::path& path) {
    if (const int error = SyncOne(path, O_RDONLY)) return error;
    // A new file is durable only once its folder entry is: sync the folder too.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int error = SyncOne(folder, O_RDONLY | O_DIRECTORY);
    return error == EINVAL ? 0 : error;  // a file system that cannot sync folders
}

}  // namespace sorrel
