// --demo of the drive commands: the built-in virtual drive (default scenario) on a pty of its own.
#pragma once

#include <memory>

#include "fnemu/virtual_drive.h"

namespace tavrel::cli {

// Starts the virtual drive and says on stderr which port it serves; null after printing why it
// could not start (`command` names the subcommand in the message).
std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command);

}  // namespace tavrel::cli
