// How a USB adapter's latency timer reads in the port list, on every system.
#include <string>

#include "tavrel/serial_ports.h"

namespace tavrel::usb {

std::string DescribeLatencyTimer(int ms) {
    if (ms < 0) return {};
    std::string text = std::to_string(ms) + " ms";
    if (ms > kLowLatencyTimerMs) text += " — high; Tavrel asks for low latency on open";
    return text;
}

}  // namespace tavrel::usb
