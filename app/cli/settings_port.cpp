// The port of the drive commands when --port is not given: the settings' own.
#include "port_advice.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

bool SettingsKeepThePort() {
    return true;
}

std::optional<std::string> PortToUse(const std::optional<std::string>& given) {
    if (given && !given->empty()) return given;
    return given ? std::nullopt : ChosenPort();
}

}  // namespace tavrel::cli
