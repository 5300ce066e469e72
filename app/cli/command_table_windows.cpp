// The command table of the Windows build: the commands that need none of Qt, libcurl or pugixml.
#include "commands.h"

namespace tavrel::cli {

std::span<const Command* const> Commands() {
    static const Command* const kCommands[] = {&kArchiveCommand, &kNotificationsCommand,
                                               &kParseCommand, &kPortsCommand};
    return kCommands;
}

}  // namespace tavrel::cli
