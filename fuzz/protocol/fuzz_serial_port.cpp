// The serial port of the fuzz target: reads come from the fuzz input, writes are accepted, and a
// read beyond the input ends at once, as a read timeout would.
#include "fuzz_serial_port.h"

#include <algorithm>
#include <cstring>

#include "platform/serial_port.h"

namespace {

std::span<const std::uint8_t> g_line;

}  // namespace

namespace fuzzlink {

void SetLine(std::span<const std::uint8_t> bytes) {
    g_line = bytes;
}

}  // namespace fuzzlink

namespace linkor::platform {

struct SerialPort::State {
    bool open = false;
};

SerialPort::SerialPort() : state_(std::make_unique<State>()) {}
SerialPort::~SerialPort() = default;

std::string SerialPort::DevicePath(std::string_view portName) {
    return portName.find('/') != std::string_view::npos ? std::string(portName) : std::string();
}

bool SerialPort::Open(const std::string& devicePath) {
    state_->open = !devicePath.empty();
    return state_->open;
}
bool SerialPort::IsOpen() const {
    return state_->open;
}
int SerialPort::Close() {
    state_->open = false;
    return 0;
}
bool SerialPort::Purge() {
    return state_->open;
}
bool SerialPort::ApplyLine(ulong32, bool) {
    return state_->open;
}
bool SerialPort::SetTimeouts(const Timeouts& t) {
    timeouts_ = t;
    return state_->open;
}

std::size_t SerialPort::Read(uchar* buf, std::size_t n) {
    if (!state_->open) return 0;
    const std::size_t k = std::min(n, g_line.size());
    std::memcpy(buf, g_line.data(), k);
    g_line = g_line.subspan(k);
    return k;
}

std::size_t SerialPort::ReadAvailable(uchar* buf, std::size_t n, ulong32) {
    return Read(buf, n);
}

std::size_t SerialPort::Write(const uchar*, std::size_t n) {
    return state_->open ? n : 0;
}
bool SerialPort::SetDtr(bool) {
    return state_->open;
}
int SerialPort::GetDsr() {
    return state_->open ? 1 : -1;
}

}  // namespace linkor::platform
