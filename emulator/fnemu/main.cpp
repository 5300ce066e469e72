// fnemu: the virtual fiscal drive as a program of its own.
#include "fnemu/emulate_command.h"

int main(int argc, char** argv) {
    return fnemu::RunEmulateCommand(std::span(argv + 1, argv + argc), "fnemu");
}
