// tavrel-cli archive: placeholder until the download lands.
#include <cstdio>

#include "commands.h"

namespace tavrel::cli {

int RunArchive(std::span<char*>) {
    std::fprintf(stderr, "tavrel-cli archive: not available in this build\n");
    return 2;
}

}  // namespace tavrel::cli
