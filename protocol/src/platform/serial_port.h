// The operating system's serial port, as the serial transport needs it. One implementation per
// OS (posix_serial.cpp); the transport's handshake above it is portable.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "quillet/types.h"

namespace linkor::platform {

// Timeouts of Read and Write in milliseconds, with the meaning of the Windows serial driver's
// COMMTIMEOUTS: one Read call ends when no byte came for readInterval after the previous one
// (0 = no interval limit; it starts with the first byte) or when readTotalConst + readTotalMult x
// bytes asked have passed since the call began (both 0 = no total limit); a Write ends after
// writeTotalConst + writeTotalMult x bytes. The total limit is for the whole call, however many
// bytes it asks for: a reader that must give every byte the same patience uses ReadAvailable.
struct Timeouts {
    ulong32 readInterval = 0;
    ulong32 readTotalMult = 0;
    ulong32 readTotalConst = 0;
    ulong32 writeTotalMult = 0;
    ulong32 writeTotalConst = 0;
};

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device of "COMn" (n 1..255) or of a name containing '/'; "" for anything else.
    static std::string DevicePath(std::string_view portName);
    // n of a name COMn (1..255), or 0 for any other name; both systems map it to their device.
    static unsigned ComNumber(std::string_view portName);

    // Opens the device for reading and writing, exclusively, without becoming its controlling
    // terminal, remembers its settings, and asks its driver for low latency where it has such a
    // setting (platform/low_latency.h). False when it cannot be opened or is in use.
    bool Open(const std::string& devicePath);
    bool IsOpen() const;
    // Restores the remembered settings (latency included) and closes; 0 on success (also when
    // not open).
    int Close();
    // Discards what waits in both directions.
    bool Purge();
    // Raw 8 data bits, no parity, one stop bit, no flow control, `baud` bit/s, DTR on or off.
    // False when the port is closed, the rate is not supported or the settings are refused.
    bool ApplyLine(ulong32 baud, bool dtrOn);
    // The timeouts of the following reads and writes; false when the port is closed.
    bool SetTimeouts(const Timeouts& t);
    // Reads up to `n` bytes within the timeouts; returns the count (less than n on a timeout or
    // an error).
    std::size_t Read(uchar* buf, std::size_t n);
    // Takes what has arrived, up to `n` bytes: returns as soon as at least one byte is there, or
    // 0 when none came within `waitMs` (or on an error). The timeouts above do not apply; on
    // Windows this is ReadIntervalTimeout = ReadTotalTimeoutMultiplier = MAXDWORD and
    // ReadTotalTimeoutConstant = waitMs.
    std::size_t ReadAvailable(uchar* buf, std::size_t n, ulong32 waitMs);
    // Writes `n` bytes within the timeouts; returns the count written.
    std::size_t Write(const uchar* buf, std::size_t n);
    // Raises (true) or drops the DTR line; false when the port refuses.
    bool SetDtr(bool on);
    // 1 when DSR is on, 0 when off, -1 when it cannot be read.
    int GetDsr();

private:
    struct State;
    std::unique_ptr<State> state_;
    Timeouts timeouts_;
};

}  // namespace linkor::platform
