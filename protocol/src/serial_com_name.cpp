// The COMn port names, the same on every system; each platform file maps n to its device.
#include <charconv>

#include "platform/serial_port.h"

namespace linkor::platform {

unsigned SerialPort::ComNumber(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "COM") return 0;
    unsigned n = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc{} || end != last || n < 1 || n > 255) return 0;
    return n;
}

}  // namespace linkor::platform
