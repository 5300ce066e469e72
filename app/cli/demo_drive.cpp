#include "demo_drive.h"

#include <cstdio>
#include <string>

namespace tavrel::cli {

std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command) {
    std::string error;
    auto drive = fnemu::StartDefaultDrive(&error);
    if (!drive) {
        std::fprintf(stderr, "tavrel-cli %s: virtual drive: %s\n", command, error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "Виртуальный ФН на %s\n", drive->PortPath().c_str());
    return drive;
}

}  // namespace tavrel::cli
