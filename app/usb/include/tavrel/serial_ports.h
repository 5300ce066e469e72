// The serial ports of the machine and the FTDI matching behind cdc_enumerate, in a form that
// tests feed with fixtures (a sysfs-like folder tree, a list of udev-like records).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrel::usb {

// A tty device as udev describes it.
struct TtyRecord {
    std::string devnode;               // /dev/ttyUSB0
    std::vector<std::string> drivers;  // drivers of the device and its parents, nearest first
    bool usb = false;                  // has a USB device parent
    std::uint16_t vendor = 0;          // idVendor of that parent
    std::uint16_t product = 0;         // idProduct
    std::string serial;                // its serial number; empty when it has none
};

// True for a port of an FTDI chip (ftdi_sio) with the vendor and product asked (0 = any).
bool MatchesFtdi(const TtyRecord& r, std::uint16_t vendor, std::uint16_t product);

// cdc_enumerate over the given records: 1 when a port matches; the serial number of the first
// matching port that has one goes into `serial` (bounded, terminated), otherwise it is unchanged.
int CdcEnumerate(std::span<const TtyRecord> records, std::uint16_t vendor, std::uint16_t product,
                 char* serial, short size);

// The tty devices of the system through libudev (empty when udev is unavailable).
std::vector<TtyRecord> UdevTtyRecords();

// A serial port for the port list.
struct PortInfo {
    std::string path;    // /dev/ttyUSB0
    std::string driver;  // ftdi_sio, cdc_acm, serial8250, ...
    bool usb = false;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;
    std::string manufacturer;
    std::string productName;
    std::vector<std::string> byId;  // /dev/serial/by-id names that point at the port
    // The USB serial driver's latency timer in milliseconds, -1 where the system does not
    // expose one (<sysRoot>/bus/usb-serial/devices/<name>/latency_timer).
    int latencyTimerMs = -1;
};

// Above this the adapter holds every answer of the drive back noticeably.
inline constexpr int kLowLatencyTimerMs = 1;
// "16 ms — high; Tavrel asks for low latency on open", "1 ms"; empty for -1.
std::string DescribeLatencyTimer(int ms);

// Walks <sysRoot>/class/tty/*/device (ports without one are virtual and skipped, as are legacy
// ports whose UART type is 0, none fitted), reading the USB parent's attributes, and adds the names
// in <devRoot>/serial/by-id that resolve to each port, and the latency timer of USB serial
// adapters. Sorted by path.
std::vector<PortInfo> ListSerialPorts(const std::string& sysRoot = "/sys",
                                      const std::string& devRoot = "/dev");

}  // namespace tavrel::usb
