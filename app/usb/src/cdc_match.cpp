// The matching behind cdc_enumerate, apart from where the records come from.
#include <algorithm>
#include <cstring>

#include "tavrel/serial_ports.h"
#include "tavrel/usb.h"

namespace tavrel::usb {

bool MatchesFtdi(const TtyRecord& r, std::uint16_t vendor, std::uint16_t product) {
    // The FTDI driver's name on Linux and its service's on Windows.
    const bool ftdi = std::any_of(r.drivers.begin(), r.drivers.end(), [](const std::string& d) {
        return d == "ftdi_sio" || d == "FTSER2K";
    });
    return ftdi && r.usb && (vendor == 0 || vendor == r.vendor) &&
           (product == 0 || product == r.product);
}

int CdcEnumerate(std::span<const TtyRecord> records, std::uint16_t vendor, std::uint16_t product,
                 char* serial, short size) {
    int found = 0;
    for (const TtyRecord& r : records) {
        if (!MatchesFtdi(r, vendor, product)) continue;
        found = 1;
        // A port whose device reports no serial number counts, but the search goes on for one
        // that does.
        if (r.serial.empty()) continue;
        if (serial && size > 0) {
            const std::size_t n = std::min<std::size_t>(r.serial.size(), size - 1);
            std::memcpy(serial, r.serial.data(), n);
            serial[n] = 0;
        }
        break;
    }
    return found;
}

}  // namespace tavrel::usb

extern "C" __attribute__((visibility("default"))) int cdc_enumerate(short vid, short pid,
                                                                    char* serial, short size) {
    const auto records = tavrel::usb::UdevTtyRecords();
    return tavrel::usb::CdcEnumerate(records, static_cast<std::uint16_t>(vid),
                                     static_cast<std::uint16_t>(pid), serial, size);
}
