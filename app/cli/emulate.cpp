// tavrel-cli emulate: the virtual fiscal drive, as the fnemu program runs it.
#include "commands.h"
#include "fnemu/emulate_command.h"
#include "quillet/messages.h"

namespace tavrel::cli {

namespace {

int RunEmulate(std::span<char*> args) {
    return fnemu::RunEmulateCommand(args, "tavrel-cli emulate");
}

}  // namespace

// The options and their help are the fnemu program's, which shares the parser.
const Command kEmulateCommand{
    "emulate",
    fnemu::kEmulateSynopsis,
    N_("starts the virtual drive, prints its port path, serves until stopped"),
    {},
    RunEmulate};

}  // namespace tavrel::cli
