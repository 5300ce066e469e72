// The Windows build reads no settings: only --port names the port of the drive commands.
#include "port_advice.h"

namespace tavrel::cli {

bool SettingsKeepThePort() {
    return false;
}

std::optional<std::string> PortToUse(const std::optional<std::string>& given) {
    if (given && given->empty()) return std::nullopt;
    return given;
}

}  // namespace tavrel::cli
