// tavrel-cli notifications: placeholder until the download lands.
#include <cstdio>

#include "commands.h"

namespace tavrel::cli {

int RunNotifications(std::span<char*>) {
    std::fprintf(stderr, "tavrel-cli notifications: not available in this build\n");
    return 2;
}

}  // namespace tavrel::cli
