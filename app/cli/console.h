// What the command line needs from the system: the arguments in UTF-8 and a console that shows
// UTF-8 output. One implementation per OS (console_posix.cpp, console_windows.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tavrel::cli {

// The program's arguments as UTF-8, argv[0] first (on Windows from the UTF-16 command line,
// since argv holds them in the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The lines of --help that say which port names the system takes.
const char* PortNamesHelp();

// Makes the console show UTF-8 output as text (the Russian messages).
void PrepareConsole();

// True when `stream` is a terminal (a console on Windows), not a file or a pipe.
bool IsTerminal(std::FILE* stream);

// Whether the virtual drive can serve a pseudo-terminal here (not on Windows: `--demo` then runs
// it in memory).
bool HasPseudoTerminals();

}  // namespace tavrel::cli
