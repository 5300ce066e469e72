// Windows: arguments from the UTF-16 command line; the console's output code page set to UTF-8.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <io.h>
#include <shellapi.h>

#include "console.h"
#include "quillet/messages.h"
#include "quillet/windows_text.h"

namespace tavrel::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(quillet::windows::Narrow(wide[i]));
    LocalFree(wide);
    return args;
}

const char* PortNamesHelp() {
    return N_(
        "Ports: the system's names COM1 ... COM255; a device path is not a port on Windows.\n");
}

void PrepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

bool HasPseudoTerminals() {
    return false;
}

}  // namespace tavrel::cli
