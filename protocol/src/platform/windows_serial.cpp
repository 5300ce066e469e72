// Serial ports on Windows: the COM port driver's own timeouts (COMMTIMEOUTS carry exactly the
// meaning of Timeouts), DCB line settings, modem lines through EscapeCommFunction and
// GetCommModemStatus.
#include <windows.h>


#include "platform/serial_port.h"
#include "quillet/windows_text.h"

namespace linkor::platform {

struct SerialPort::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DCB saved{};
};

SerialPort::SerialPort() : state_(std::make_unique<State>()) {}

SerialPort::~SerialPort() {
    Close();
}

// Only the system's own names: COM1..COM255, opened through the device namespace (\\.\COMn),
// which COM10 and above need. A path names no port on Windows.
std::string SerialPort::DevicePath(std::string_view name) {
    const unsigned n = ComNumber(name);
    if (n == 0) return {};
    return "\\\\.\\COM" + std::to_string(n);
}

bool SerialPort::Open(const std::string& devicePath) {
    Close();
    // No sharing: a second opener gets ERROR_ACCESS_DENIED while the port is ours.
    const HANDLE h = CreateFileW(quillet::windows::Widen(devicePath).c_str(),
                                 GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DCB saved{};
    saved.DCBlength = sizeof saved;
    if (!GetCommState(h, &saved)) {
        CloseHandle(h);
        return false;
    }
    state_->handle = h;
    state_->saved = saved;
    return true;
}

bool SerialPort::IsOpen() const {
    return state_->handle != INVALID_HANDLE_VALUE;
}

int SerialPort::Close() {
    const HANDLE h = state_->handle;
    if (h == INVALID_HANDLE_VALUE) return 0;
    state_->handle = INVALID_HANDLE_VALUE;
    PurgeComm(h, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
    SetCommState(h, &state_->saved);
    return CloseHandle(h) ? 0 : -1;
}

bool SerialPort::Purge() {
    return IsOpen() && PurgeComm(state_->handle, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR |
                                                     PURGE_TXCLEAR);
}

bool SerialPort::ApplyLine(ulong32 baud, bool dtrOn) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!IsOpen() || baud == 0 || !GetCommState(state_->handle, &dcb)) return false;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDtrControl = dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    return SetCommState(state_->handle, &dcb) != 0;
}

bool SerialPort::SetTimeouts(const Timeouts& t) {
    if (!IsOpen()) return false;
    COMMTIMEOUTS c{};
    c.ReadIntervalTimeout = t.readInterval;
    c.ReadTotalTimeoutMultiplier = t.readTotalMult;
    c.ReadTotalTimeoutConstant = t.readTotalConst;
    c.WriteTotalTimeoutMultiplier = t.writeTotalMult;
    c.WriteTotalTimeoutConstant = t.writeTotalConst;
    if (!SetCommTimeouts(state_->handle, &c)) return false;
    timeouts_ = t;
    return true;
}

std::size_t SerialPort::Read(uchar* buf, std::size_t n) {
    if (!IsOpen()) return 0;
    std::size_t got = 0;
    // One ReadFile ends at the timeouts; a count above 4 GiB is never asked, but stays correct.
    while (got < n) {
        DWORD k = 0;
        const DWORD ask = DWORD(n - got > MAXDWORD ? MAXDWORD : n - got);
        if (!ReadFile(state_->handle, buf + got, ask, &k, nullptr) || k == 0) break;
        got += k;
        if (k < ask) break;  // the driver's timeout ended the read
    }
    return got;
}

std::size_t SerialPort::ReadAvailable(uchar* buf, std::size_t n, ulong32 waitMs) {
    if (!IsOpen() || n == 0) return 0;
    // The driver's "return what has come, else wait for the first byte" mode, for this read only.
    COMMTIMEOUTS c{};
    c.ReadIntervalTimeout = MAXDWORD;
    c.ReadTotalTimeoutMultiplier = MAXDWORD;
    c.ReadTotalTimeoutConstant = waitMs == 0 || waitMs == MAXDWORD ? 1 : waitMs;
    c.WriteTotalTimeoutMultiplier = timeouts_.writeTotalMult;
    c.WriteTotalTimeoutConstant = timeouts_.writeTotalConst;
    if (!SetCommTimeouts(state_->handle, &c)) return 0;
    DWORD k = 0;
    const DWORD ask = DWORD(n > MAXDWORD ? MAXDWORD : n);
    const bool ok = ReadFile(state_->handle, buf, ask, &k, nullptr) != 0;
    SetTimeouts(timeouts_);
    return ok ? k : 0;
}

std::size_t SerialPort::Write(const uchar* buf, std::size_t n) {
    if (!IsOpen()) return 0;
    std::size_t put = 0;
    while (put < n) {
        DWORD k = 0;
        const DWORD ask = DWORD(n - put > MAXDWORD ? MAXDWORD : n - put);
        if (!WriteFile(state_->handle, buf + put, ask, &k, nullptr) || k == 0) break;
        put += k;
        if (k < ask) break;
    }
    return put;
}

bool SerialPort::SetDtr(bool on) {
    return IsOpen() && EscapeCommFunction(state_->handle, on ? SETDTR : CLRDTR);
}

int SerialPort::GetDsr() {
    DWORD bits = 0;
    if (!IsOpen() || !GetCommModemStatus(state_->handle, &bits)) return -1;
    return (bits & MS_DSR_ON) != 0 ? 1 : 0;
}

}  // namespace linkor::platform
