// POSIX: arguments and the terminal are UTF-8 already (the system's code page).
#include "console.h"

namespace tavrel::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void PrepareConsole() {}

}  // namespace tavrel::cli
