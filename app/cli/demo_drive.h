// --demo of the drive commands: the built-in virtual drive (default scenario), on a pty of its own
// or, for `test`, in this process on a line in memory.
#pragma once

#include <memory>

#include "fnemu/virtual_drive.h"
#include "tavrel/connect.h"

namespace tavrel::cli {

// Starts the virtual drive and says on stderr which port it serves; null after printing why it
// could not start (`command` names the subcommand in the message).
std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command);

// The drive of `test --demo`, with `connection` pointed at it and no adapter waits: on a pty, or
// in this process on a line in memory when `inMemory` is set or the system has no
// pseudo-terminals (Windows). Null after printing why it could not start.
std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command, bool inMemory,
                                                    ConnectSettings& connection);

}  // namespace tavrel::cli
