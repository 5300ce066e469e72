// POSIX: a path is already the bytes the system takes.
#include "quillet/files.h"

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}
