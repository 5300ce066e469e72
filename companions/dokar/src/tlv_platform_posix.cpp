// POSIX: the library's own file comes from the dynamic loader.
#include <dlfcn.h>

#include "tlv_platform.h"

namespace dokar::platform {

std::optional<std::filesystem::path> LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) return std::nullopt;
    return file.parent_path();
}

}  // namespace dokar::platform
