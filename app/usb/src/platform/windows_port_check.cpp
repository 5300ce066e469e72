// Windows: why a COM port does not open, from the error of one open without sharing. The system
// names no holder of a port and has no device rights to mend: an open that is refused means that
// another program has the port.
#include <windows.h>

#include "quillet/windows_text.h"
#include "tavrel/port_check.h"

namespace tavrel::usb {

std::vector<PortHolder> PortHolders(const std::string&) {
    return {};
}

PortCheck CheckPort(const std::string& device) {
    PortCheck check;
    check.device = device;
    const HANDLE h =
        CreateFileW(quillet::windows::Widen(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) check.condition = PortCondition::NotSerial;
        CloseHandle(h);
        return check;
    }
    switch (const DWORD error = GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            check.condition = PortCondition::Missing;
            break;
        case ERROR_ACCESS_DENIED:  // what a COM port in use answers
        case ERROR_SHARING_VIOLATION:
            check.condition = PortCondition::Busy;
            break;
        default:
            check.condition = PortCondition::Failed;
            check.systemText = quillet::windows::ErrorText(error);
    }
    return check;
}

}  // namespace tavrel::usb
