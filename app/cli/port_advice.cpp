/*
 * Prints to stderr the advice a drive command gives when its port is missing, does not open or
 * stays silent. The port name is turned into a device path first, and the usb helpers then check
 * that path, look up who holds it and supply the lines to print. A failed session is sorted by its
 * result code: a port error gets the port check, a fatal drive error with the timeout wording gets
 * the silent-drive hints, and other codes print nothing.
 */
#include "port_advice.h"

#include <cstdio>
#include <vector>

#include "linkor/TFNrs232.h"
#include "linkor/errors.h"
#include "mistrel/TMistrel.h"
#include "quillet/messages.h"
#include "sorrel/sorrel.h"
#include "tavrel/port_check.h"
#include "tavrel/serial_ports.h"

namespace tavrel::cli {

namespace {

void Print(const std::vector<std::string>& lines, const char* indent = "") {
    for (const std::string& line : lines) std::fprintf(stderr, "%s%s\n", indent, line.c_str());
}

// The USB serial adapters plugged in, or that there is none; true when there is one.
bool PrintAdapters() {
    const std::vector<std::string> adapters = usb::UsbAdapterLines(usb::ListSerialPorts());
    if (adapters.empty()) {
        std::fprintf(stderr, "%s", quillet::Tr("No USB serial adapter is plugged in.\n"));
        return false;
    }
    std::fprintf(stderr, "%s", quillet::Tr("USB adapters plugged in:\n"));
    Print(adapters, "  ");
    return true;
}

std::string DeviceOf(const std::string& portName) {
    // An empty path from DevicePathOf means the name has no mapping, so the name itself is then
    // used as the device.
    const std::string device = TFNrs232::DevicePathOf(portName);
    return device.empty() ? portName : device;
}

}  // namespace

int NoPortSet(const Command& command) {
    const std::string name(command.name);
    std::fprintf(stderr, quillet::Tr("tavrel-cli %s: no port of the drive is given: %s.\n"),
                 name.c_str(),
                 SettingsKeepThePort() ? quillet::Tr("no --port, and no port in the settings")
                                       : quillet::Tr("no --port"));
    PrintAdapters();
    std::fprintf(stderr, "%s", quillet::Tr("Every port of the computer: tavrel-cli ports\n"));
    if (SettingsKeepThePort())
        std::fprintf(stderr, "%s",
                     quillet::Tr("Keep the adapter's port: tavrel-cli settings --port PORT\n"));
    // The test command is suggested with --demo alone; any other name also gets the --out FILE
    // part.
    std::fprintf(
        stderr, quillet::Tr("Try it without a drive, on the virtual one: tavrel-cli %s --demo%s\n"),
        name.c_str(), name == "test" ? "" : quillet::Tr(" --out FILE"));
    return kUsage;
}

void ExplainPortFailure(const std::string& portName) {
    const usb::PortCheck check = usb::CheckPort(DeviceOf(portName));
    Print(usb::DescribePortProblem(check));
    // In these three conditions another port may be the right one, so the adapters are listed as
    // well. Any other condition ends after its own description.
    const bool elsewhere = check.condition == usb::PortCondition::Missing ||
                           check.condition == usb::PortCondition::NoHardware ||
                           check.condition == usb::PortCondition::NotSerial;
    if (!elsewhere) return;
    PrintAdapters();
    std::fprintf(stderr, "%s", quillet::Tr("Every port of the computer: tavrel-cli ports\n"));
}

void ExplainSilentDrive(const std::string& portName) {
    const std::string device = DeviceOf(portName);
    Print(usb::SilentDriveAdvice(device, usb::PortHolders(device)));
}

void ExplainSessionFailure(std::int32_t opened, const std::string& portName,
                           const std::string& stateText) {
    if (opened == SORREL_PORT_ERROR) {
        ExplainPortFailure(portName);
        return;
    }
    // The session names the drive's failure with the protocol library's own words.
    const char* silence = TMistrel::KnownName(linkor::err::kTimeout);
    // The code alone does not tell silence from other fatal errors, so the state text must also
    // contain the library's timeout name. The null test comes first because find needs a real
    // string.
    if (opened == SORREL_DRIVE_FATAL && silence != nullptr &&
        stateText.find(silence) != std::string::npos)
        ExplainSilentDrive(portName);
}

}  // namespace tavrel::cli
