// Why a serial port does not open, in terms the technician can act on: no such device, another
// program holds it (which one, where the system tells), or the user lacks the rights (the group
// that owns it). The checks are one file per OS (platform/linux_port_check.cpp,
// platform/windows_port_check.cpp); the words are portable (port_advice.cpp).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tavrel/serial_ports.h"

namespace tavrel::usb {

// A process that has the port open.
struct PortHolder {
    int pid = 0;
    std::string name;  // its command name ("minicom"), empty when the system does not say
};

enum class PortCondition {
    Opens,       // it opens (and is not locked): whatever failed is not the port itself
    Missing,     // no device of that name
    NoHardware,  // the name exists, but no port is behind it (a legacy ttyS without a UART)
    NotSerial,   // it opens, but it is no serial port (/dev/null, a file)
    Busy,        // another program holds it
    Denied,      // the user may not open it
    Failed,      // another system error: systemText
};

struct PortCheck {
    PortCondition condition = PortCondition::Opens;
    std::string device;               // the device that was checked
    std::vector<PortHolder> holders;  // other processes that have it open (those we may see)
    std::string group;                // Denied: the device's group, when it grants access
    bool groupNeedsNewLogin = false;  // Denied: the user is in `group`, but not this session
    std::string owner;                // Denied: the device's owner and mode, "root:root 0600"
    std::string systemText;           // Failed: the system's error text
};

// Checks the device of a port (a path on POSIX, \\.\COMn on Windows) by opening it once for
// reading and writing without waiting, and closing it again; a port that opens is tried for the
// advisory lock that Tavrel's own serial port takes. Meant after a port failed to open: the
// probe itself changes nothing on the line.
PortCheck CheckPort(const std::string& device);

// The processes other than this one that have `device` open; on Linux from the /proc/*/fd links
// this user may read. Empty where the system does not tell.
std::vector<PortHolder> PortHolders(const std::string& device);

// The lines that tell the technician what is wrong with the port and how to mend it (for a port
// that opens again: the other programs that have it open, or that it opens now).
std::vector<std::string> DescribePortProblem(const PortCheck& check);

// The lines for a drive that does not answer on a port that opened: cable, the adapter's power,
// the drive's seating, and the other programs that have the port open (they may take its
// answers).
std::vector<std::string> SilentDriveAdvice(const std::string& device,
                                           std::span<const PortHolder> holders);

// The USB serial adapters among `ports`, one line each ("/dev/ttyUSB0 — FT232R USB UART,
// USB 0403:6001"); empty when none is plugged in.
std::vector<std::string> UsbAdapterLines(std::span<const PortInfo> ports);

}  // namespace tavrel::usb
