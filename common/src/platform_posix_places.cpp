// POSIX: the program from /proc/self/exe, the library from the dynamic loader.
#include <dlfcn.h>

#include <system_error>

#include "platform_places.h"

namespace quillet::platform {

std::filesystem::path ProgramFile() {
    std::error_code ec;
    auto file = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : file;
}

std::filesystem::path LibraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFile), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    auto file = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path{} : file;
}

}  // namespace quillet::platform
