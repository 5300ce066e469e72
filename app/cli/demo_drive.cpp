#include "demo_drive.h"

#include <cstdio>
#include <string>

#include "console.h"
#include "memory_link.h"
#include "quillet/messages.h"

namespace tavrel::cli {
namespace {

std::unique_ptr<fnemu::VirtualDrive> Refused(const char* command, const std::string& error) {
    std::fprintf(stderr, quillet::Tr("tavrel-cli %s: virtual drive: %s\n"), command,
                 error.c_str());
    return nullptr;
}

}  // namespace

std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command) {
    std::string error;
    auto drive = fnemu::StartDefaultDrive(&error);
    if (!drive) return Refused(command, error);
    std::fprintf(stderr, quillet::Tr("Virtual fiscal drive on %s\n"), drive->PortPath().c_str());
    return drive;
}

std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command, bool inMemory,
                                                    ConnectSettings& connection) {
    connection.waits = ConnectWaits::None();  // no adapter to wake
    if (!inMemory && HasPseudoTerminals()) {
        auto drive = StartDemoDrive(command);
        if (drive) connection.portName = drive->PortPath();
        return drive;
    }
    std::string error;
    auto drive = fnemu::DefaultDrive(&error);
    if (!drive) return Refused(command, error);
    fnemu::MemoryPort& port = drive->StartInMemory();
    connection.portName.clear();
    connection.link = [&port, timeout = connection.readTimeout] {
        return std::make_unique<MemoryLink>(port, timeout);
    };
    std::fprintf(stderr, "%s", quillet::Tr("Virtual fiscal drive in the program's memory\n"));
    return drive;
}

}  // namespace tavrel::cli
