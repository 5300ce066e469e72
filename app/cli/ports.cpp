// tavrel-cli ports: the serial ports of this machine with their USB adapter, to find the port
// name a drive is attached to.
#include <cstdio>
#include <span>

#include "commands.h"
#include "tavrel/serial_ports.h"

namespace tavrel::cli {

namespace {

int RunPorts(std::span<char*> args) {
    if (!args.empty()) return UsageError(kPortsCommand, "unexpected argument '%s'", args[0]);
    const auto ports = usb::ListSerialPorts();
    if (ports.empty()) {
        std::printf("No serial ports found.\n");
        return kOk;
    }
    for (const auto& p : ports) {
        std::printf("%-16s %-12s", p.path.c_str(), p.driver.empty() ? "-" : p.driver.c_str());
        if (p.usb) {
            std::printf(" USB %04x:%04x", p.vendor, p.product);
            if (!p.serial.empty()) std::printf(" serial %s", p.serial.c_str());
            if (!p.productName.empty()) std::printf(" (%s)", p.productName.c_str());
        }
        std::printf("\n");
        for (const auto& name : p.byId) std::printf("    %s\n", name.c_str());
    }
    return kOk;
}

}  // namespace

const Command kPortsCommand{
    "ports", "", "serial ports with their USB adapters",
    "Lists the serial ports (virtual terminals and absent legacy ports left out)\n"
    "with driver, USB vendor:product and serial number when known, and the\n"
    "/dev/serial/by-id names that point at each port.\n",
    RunPorts};

}  // namespace tavrel::cli
