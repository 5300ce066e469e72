#include "demo_drive.h"

#include <cstdio>
#include <string>

namespace tavrel::cli {

std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive(const char* command) {
    std::string error;
    auto scenario = fnemu::LoadScenarioFile(fnemu::DefaultScenarioPath(), &error);
    if (!scenario) {
        std::fprintf(stderr, "tavrel-cli %s: demo scenario: %s\n", command, error.c_str());
        return nullptr;
    }
    auto drive = std::make_unique<fnemu::VirtualDrive>(std::move(*scenario));
    if (!drive->Start(&error)) {
        std::fprintf(stderr, "tavrel-cli %s: virtual drive: %s\n", command, error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "Виртуальный ФН на %s\n", drive->PortPath().c_str());
    return drive;
}

}  // namespace tavrel::cli
