// tavrel-cli ports: the serial ports of this machine with their USB adapter, to find the port
// name a drive is attached to.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "commands.h"
#include "json_output.h"
#include "quillet/messages.h"
#include "tavrel/serial_ports.h"

namespace tavrel::cli {

namespace {

void PrintPortsJson(const std::vector<usb::PortInfo>& ports) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : ports) {
        char vendor[8], product[8];
        std::snprintf(vendor, sizeof vendor, "%04x", unsigned(p.vendor));
        std::snprintf(product, sizeof product, "%04x", unsigned(p.product));
        list.push_back({{"path", p.path},
                        {"driver", p.driver},
                        {"usb", p.usb ? nlohmann::json{{"vendor", vendor},
                                                       {"product", product},
                                                       {"serial", p.serial},
                                                       {"manufacturer", p.manufacturer},
                                                       {"product_name", p.productName}}
                                      : nlohmann::json(nullptr)},
                        {"by_id", p.byId}});
    }
    PrintJson({{"ports", list}});
}

int RunPorts(std::span<char*> args) {
    const bool json = TakeFlag(args, "--json");
    if (!args.empty()) return UsageError(kPortsCommand, "unexpected argument '%s'", args[0]);
    const auto ports = usb::ListSerialPorts();
    if (json) {
        PrintPortsJson(ports);
        return kOk;
    }
    if (ports.empty()) {
        std::printf("%s", quillet::Tr("No serial ports found.\n"));
        return kOk;
    }
    for (const auto& p : ports) {
        std::printf("%-16s %-12s", p.path.c_str(), p.driver.empty() ? "-" : p.driver.c_str());
        if (p.usb) {
            std::printf(" USB %04x:%04x", p.vendor, p.product);
            if (!p.serial.empty()) std::printf(quillet::Tr(" serial %s"), p.serial.c_str());
            if (!p.productName.empty()) std::printf(" (%s)", p.productName.c_str());
        }
        if (const std::string latency = usb::DescribeLatencyTimer(p.latencyTimerMs);
            !latency.empty())
            std::printf(quillet::Tr(", latency timer %s"), latency.c_str());
        std::printf("\n");
        for (const auto& name : p.byId) std::printf("    %s\n", name.c_str());
    }
    return kOk;
}

}  // namespace

const Command kPortsCommand{
    "ports", "[--json]", N_("serial ports with their USB adapters"),
    N_("Lists the serial ports (virtual terminals and absent legacy ports left out)\n"
       "with driver, USB vendor:product and serial number when known, the\n"
       "latency timer of USB serial adapters where the system shows it, and the\n"
       "/dev/serial/by-id names that point at each port.\n"
       "--json: {\"ports\": [{\"path\", \"driver\", \"usb\", \"by_id\"}]} (docs/cli-json.md).\n"),
    RunPorts};

}  // namespace tavrel::cli
