// The command table of the Linux build: every command.
#include "commands.h"

namespace tavrel::cli {

std::span<const Command* const> Commands() {
    static const Command* const kCommands[] = {
        &kTestCommand,    &kSettingsCommand,      &kSaveCommand,  &kVerifyCommand,
        &kViewCommand,    &kArchiveCommand,       &kNotificationsCommand,
        &kParseCommand,   &kEmulateCommand,       &kPortsCommand,
        &kStoreCommand,
    };
    return kCommands;
}

}  // namespace tavrel::cli
