// The "emulate" job shared by the fnemu program and `tavrel-cli emulate`: parse the options,
// load the scenario, start the virtual drive, print its port path on the first line and serve
// until SIGINT or SIGTERM.
#pragma once

#include <span>
#include <string_view>

namespace fnemu {

// args: the options after the command name. Returns the exit status (0 ok, 1 failure, 2 usage).
int RunEmulateCommand(std::span<char*> args, std::string_view programName);

// The options, for --help texts.
inline constexpr std::string_view kEmulateSynopsis =
    "[--scenario S.json] [--baud N] [--zero-delay] [--delay MS]";

}  // namespace fnemu
