// The tty devices of the system through libudev.
#include <libudev.h>

#include <cstdlib>
#include <memory>

#include "tavrel/serial_ports.h"

namespace tavrel::usb {

namespace {
struct UdevFree {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

std::uint16_t Hex(const char* text) {
    return text ? static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16)) : 0;
}
}  // namespace

std::vector<TtyRecord> UdevTtyRecords() {
    std::vector<TtyRecord> out;
    std::unique_ptr<udev, UdevFree> u(udev_new());
    if (!u) return out;
    std::unique_ptr<udev_enumerate, UdevFree> e(udev_enumerate_new(u.get()));
    if (!e || udev_enumerate_add_match_subsystem(e.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(e.get()) < 0)
        return out;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
        std::unique_ptr<udev_device, UdevFree> dev(
            udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        if (!dev || !udev_device_get_devnode(dev.get())) continue;
        TtyRecord r;
        r.devnode = udev_device_get_devnode(dev.get());
        // Parents are owned by their child: no unref for them.
        for (udev_device* p = udev_device_get_parent(dev.get()); p; p = udev_device_get_parent(p))
            if (const char* drv = udev_device_get_driver(p)) r.drivers.emplace_back(drv);
        if (udev_device* usbDev =
                udev_device_get_parent_with_subsystem_devtype(dev.get(), "usb", "usb_device")) {
            r.usb = true;
            r.vendor = Hex(udev_device_get_sysattr_value(usbDev, "idVendor"));
            r.product = Hex(udev_device_get_sysattr_value(usbDev, "idProduct"));
            if (const char* s = udev_device_get_sysattr_value(usbDev, "serial")) r.serial = s;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace tavrel::usb
