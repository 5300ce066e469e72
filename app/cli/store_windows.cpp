// The Windows build has no archive store (its libraries are not built there): parse --json is
// refused and nothing is kept after downloads.
#include <cstdio>
#include <string>

#include "commands.h"
#include "keep_in_store.h"

namespace tavrel::cli {

int RunParseJson(const std::string&, const std::string&) {
    std::fprintf(stderr, "tavrel-cli parse: --json is not part of the Windows build\n");
    return kFailure;
}

void KeepInStore(const std::string&) {}

}  // namespace tavrel::cli
