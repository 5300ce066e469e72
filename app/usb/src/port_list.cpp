// The serial port list from sysfs, the way the kernel shows tty devices.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "tavrel/serial_ports.h"

namespace fs = std::filesystem;

namespace tavrel::usb {

namespace {

std::string ReadLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

// A number of milliseconds, -1 when the file is missing or holds none.
int ReadMillis(const fs::path& p) {
    const std::string s = ReadLine(p);
    int v = -1;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && end == s.data() + s.size() && v >= 0 ? v : -1;
}

std::uint16_t ReadHex(const fs::path& p) {
    const std::string s = ReadLine(p);
    return s.empty() ? 0 : static_cast<std::uint16_t>(std::strtoul(s.c_str(), nullptr, 16));
}

// The nearest folder at or above `dir` that describes a USB device (it has idVendor).
fs::path UsbParent(fs::path dir, const fs::path& stop) {
    std::error_code ec;
    for (; !dir.empty() && dir != stop && dir != dir.root_path(); dir = dir.parent_path())
        if (fs::exists(dir / "idVendor", ec)) return dir;
    return {};
}

}  // namespace

std::vector<PortInfo> ListSerialPorts(const std::string& sysRoot, const std::string& devRoot) {
    std::vector<PortInfo> ports;
    std::error_code ec;
    const fs::path ttyClass = fs::path(sysRoot) / "class" / "tty";
    for (const auto& entry : fs::directory_iterator(ttyClass, ec)) {
        const fs::path device = entry.path() / "device";
        if (!fs::exists(device, ec)) continue;  // virtual terminal, pty, console
        const std::string name = entry.path().filename().string();
        PortInfo p;
        p.path = (fs::path(devRoot) / name).string();
        if (fs::is_symlink(device / "driver", ec))
            p.driver = fs::read_symlink(device / "driver", ec).filename().string();
        // Legacy 8250 ports exist whether or not a UART is fitted; type 0 means none is.
        if (ReadLine(entry.path() / "type") == "0") continue;
        const fs::path real = fs::canonical(device, ec);
        if (const fs::path usb = ec ? fs::path{} : UsbParent(real, fs::path(sysRoot));
            !usb.empty()) {
            p.usb = true;
            p.vendor = ReadHex(usb / "idVendor");
            p.product = ReadHex(usb / "idProduct");
            p.serial = ReadLine(usb / "serial");
            p.manufacturer = ReadLine(usb / "manufacturer");
            p.productName = ReadLine(usb / "product");
        }
        p.latencyTimerMs = ReadMillis(fs::path(sysRoot) / "bus" / "usb-serial" / "devices" / name /
                                      "latency_timer");
        ports.push_back(std::move(p));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });

    const fs::path byId = fs::path(devRoot) / "serial" / "by-id";
    for (const auto& link : fs::directory_iterator(byId, ec)) {
        std::error_code linkEc;
        const fs::path target = fs::weakly_canonical(link.path(), linkEc);
        if (linkEc) continue;
        for (PortInfo& p : ports) {
            if (fs::weakly_canonical(p.path, linkEc) == target)
                p.byId.push_back(link.path().string());
        }
    }
    for (PortInfo& p : ports) std::sort(p.byId.begin(), p.byId.end());
    return ports;
}

}  // namespace tavrel::usb
