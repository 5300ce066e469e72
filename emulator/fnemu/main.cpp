// fnemu: the virtual fiscal drive as a program of its own.
#include <cstdio>
#include <string_view>

#include "fnemu/emulate_command.h"
#include "quillet/messages.h"

int main(int argc, char** argv) {
    quillet::InitMessages();
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("fnemu %s\n", TAVREL_VERSION);
        return 0;
    }
    return fnemu::RunEmulateCommand(std::span(argv + 1, argv + argc), "fnemu");
}
