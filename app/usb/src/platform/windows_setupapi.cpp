// Serial ports on Windows: the Ports class of SetupAPI (the port name from the device's registry
// key, the driver service, the USB parent through the configuration manager), and the COM names
// that only the DOS device namespace knows (ports mapped by Wine, some virtual port drivers).
#include <windows.h>
#include <initguid.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "quillet/windows_text.h"
#include "tavrel/serial_ports.h"

namespace tavrel::usb {

namespace {

using quillet::windows::Narrow;

std::wstring Property(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    wchar_t buf[512] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, property, nullptr,
                                           reinterpret_cast<BYTE*>(buf), sizeof buf - sizeof(wchar_t),
                                           nullptr))
        return {};
    return buf;
}

std::wstring PortName(HDEVINFO set, SP_DEVINFO_DATA& info) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t buf[64] = {};
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    const bool ok = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                     reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(key);
    return ok ? buf : L"";
}

std::uint16_t HexAfter(std::wstring_view id, std::wstring_view mark) {
    const auto at = id.find(mark);
    if (at == std::wstring_view::npos) return 0;
    const std::string digits = Narrow(id.substr(at + mark.size(), 4));
    unsigned v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    return std::uint16_t(v);
}

// The nearest USB device above the port: "USB\VID_0403&PID_6001\A1B2C3" carries vendor, product
// and, as its last part, the serial number (an '&' there means the system made the id up).
void FillUsbParent(DEVINST node, PortInfo& p) {
    for (DEVINST parent = 0; CM_Get_Parent(&parent, node, 0) == CR_SUCCESS; node = parent) {
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return;
        const std::wstring_view view(id);
        if (!view.starts_with(L"USB\\VID_")) continue;
        p.usb = true;
        p.vendor = HexAfter(view, L"VID_");
        p.product = HexAfter(view, L"PID_");
        const auto last = view.rfind(L'\\');
        if (last != std::wstring_view::npos && view.find(L'&', last) == std::wstring_view::npos)
            p.serial = Narrow(view.substr(last + 1));
        return;
    }
}

unsigned ComNumber(const std::string& name) {
    unsigned n = 0;
    if (name.size() > 3 && name.starts_with("COM")) {
        const auto [end, ec] = std::from_chars(name.data() + 3, name.data() + name.size(), n);
        if (ec != std::errc{} || end != name.data() + name.size()) n = 0;
    }
    return n;
}

std::vector<PortInfo> SetupApiPorts() {
    std::vector<PortInfo> ports;
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        PortInfo p;
        p.path = Narrow(PortName(set, info));
        if (ComNumber(p.path) == 0) continue;  // printer ports share the class
        p.driver = Narrow(Property(set, info, SPDRP_SERVICE));
        p.manufacturer = Narrow(Property(set, info, SPDRP_MFG));
        p.productName = Narrow(Property(set, info, SPDRP_FRIENDLYNAME));
        FillUsbParent(info.DevInst, p);
        ports.push_back(std::move(p));
    }
    SetupDiDestroyDeviceInfoList(set);
    return ports;
}

// Every COMn of the DOS device namespace.
std::vector<std::string> DosComNames() {
    std::vector<wchar_t> buf(1 << 16);
    DWORD n = 0;
    while ((n = QueryDosDeviceW(nullptr, buf.data(), DWORD(buf.size()))) == 0 &&
           GetLastError() == ERROR_INSUFFICIENT_BUFFER && buf.size() < (1u << 24))
        buf.resize(buf.size() * 2);
    std::vector<std::string> names;
    for (const wchar_t* s = buf.data(); n != 0 && *s != L'\0'; s += wcslen(s) + 1) {
        std::string name = Narrow(s);
        if (ComNumber(name) != 0) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

std::vector<TtyRecord> UdevTtyRecords() {
    std::vector<TtyRecord> records;
    for (PortInfo& p : SetupApiPorts()) {
        TtyRecord r;
        r.devnode = std::move(p.path);
        r.drivers = {std::move(p.driver)};
        r.usb = p.usb;
        r.vendor = p.vendor;
        r.product = p.product;
        r.serial = std::move(p.serial);
        records.push_back(std::move(r));
    }
    return records;
}

// On Windows the port names are the system's own (COMn); the folders of the Linux form mean
// nothing here.
std::vector<PortInfo> ListSerialPorts(const std::string&, const std::string&) {
    std::vector<PortInfo> ports = SetupApiPorts();
    for (std::string& name : DosComNames()) {
        const bool known = std::any_of(ports.begin(), ports.end(),
                                       [&](const PortInfo& p) { return p.path == name; });
        if (known) continue;
        PortInfo p;
        p.path = std::move(name);
        ports.push_back(std::move(p));
    }
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return ComNumber(a.path) < ComNumber(b.path);
    });
    return ports;
}

}  // namespace tavrel::usb
