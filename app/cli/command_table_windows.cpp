// The command table of the Windows build: every command but the virtual drive's own (emulate) and
// the archive store's.
#include "commands.h"

namespace tavrel::cli {

std::span<const Command* const> Commands() {
    static const Command* const kCommands[] = {
        &kTestCommand,    &kSettingsCommand,      &kSaveCommand,  &kVerifyCommand,
        &kViewCommand,    &kArchiveCommand,       &kNotificationsCommand,
        &kParseCommand,   &kPortsCommand,
    };
    return kCommands;
}

}  // namespace tavrel::cli
