#include "demo_drive.h"

#include <cstdio>
#include <string>

#include "quillet/messages.h"

namespace tavrel::cli {

std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command) {
    std::string error;
    auto drive = fnemu::StartDefaultDrive(&error);
    if (!drive) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli %s: virtual drive: %s\n"), command,
                     error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, quillet::Tr("Virtual fiscal drive on %s\n"), drive->PortPath().c_str());
    return drive;
}

}  // namespace tavrel::cli
