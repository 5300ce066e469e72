// POSIX: arguments and the terminal are UTF-8 already (the system's code page).
#include <unistd.h>

#include "console.h"
#include "quillet/messages.h"

namespace tavrel::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

const char* PortNamesHelp() {
    return N_(
        "Ports: a name containing '/' is a device path (/dev/ttyUSB0, /dev/pts/5);\n"
        "COMn is /dev/ttyS(n-1).\n");
}

void PrepareConsole() {}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool HasPseudoTerminals() {
    return true;
}

}  // namespace tavrel::cli
