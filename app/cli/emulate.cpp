// tavrel-cli emulate: the virtual fiscal drive, as the fnemu program runs it.
#include "commands.h"
#include "fnemu/emulate_command.h"

namespace tavrel::cli {

int RunEmulate(std::span<char*> args) {
    return fnemu::RunEmulateCommand(args, "tavrel-cli emulate");
}

}  // namespace tavrel::cli
