// The FTDI D2XX driver as the FTDI transports use it: the entry points resolved by name from the
// library loaded at run time, and one opened chip (FtdiDevice) with the steps both transports
// share: opening by serial number, MPSSE synchronisation, plain writes and reads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quillet/types.h"

namespace linkor::platform {
class DynLib;
}

namespace linkor::ftdi {

// The D2XX types, as the vendor's interface declares them (32-bit status and counts).
using FtHandle = void*;
using FtStatus = std::uint32_t;
using Dword = std::uint32_t;
inline constexpr FtStatus kFtOk = 0;

// Flags of FT_ListDevices and FT_OpenEx.
inline constexpr Dword kListNumberOnly = 0x80000000;
inline constexpr Dword kListByIndex = 0x40000000;
inline constexpr Dword kListAll = 0x20000000;
inline constexpr Dword kBySerialNumber = 1;

// Extended codes: the step of opening or of a bus operation that failed.
namespace ex {
inline constexpr ushort kOpen = 0xFF01;
inline constexpr ushort kConfigure = 0xFF02;
inline constexpr ushort kSync = 0xFF03;
inline constexpr ushort kI2cSetup = 0xFF04;
inline constexpr ushort kPowerOff = 0xFF05;
inline constexpr ushort kPowerOn = 0xFF06;
inline constexpr ushort kSelIntf = 0xFF07;
inline constexpr ushort kUartSetup = 0xFF08;
inline constexpr ushort kByte = 0xFF0C;
inline constexpr ushort kStop = 0xFF0D;
inline constexpr ushort kAddress = 0xFF0E;
inline constexpr ushort kRelease = 0xFF11;
}  // namespace ex

// The entry points. Every transport needs the first twelve; the UART transport the rest too.
struct D2xx {
    FtStatus (*ListDevices)(void*, void*, Dword) = nullptr;
    FtStatus (*OpenEx)(void*, Dword, FtHandle*) = nullptr;
    FtStatus (*ResetDevice)(FtHandle) = nullptr;
    FtStatus (*GetQueueStatus)(FtHandle, Dword*) = nullptr;
    FtStatus (*Read)(FtHandle, void*, Dword, Dword*) = nullptr;
    FtStatus (*SetUSBParameters)(FtHandle, Dword, Dword) = nullptr;
    FtStatus (*SetChars)(FtHandle, uchar, uchar, uchar, uchar) = nullptr;
    FtStatus (*SetTimeouts)(FtHandle, Dword, Dword) = nullptr;
    FtStatus (*SetLatencyTimer)(FtHandle, uchar) = nullptr;
    FtStatus (*SetBitMode)(FtHandle, uchar, uchar) = nullptr;
    FtStatus (*Write)(FtHandle, void*, Dword, Dword*) = nullptr;
    FtStatus (*Close)(FtHandle) = nullptr;
    // UART only.
    FtStatus (*SetDtr)(FtHandle) = nullptr;
    FtStatus (*ClrDtr)(FtHandle) = nullptr;
    FtStatus (*GetModemStatus)(FtHandle, Dword*) = nullptr;
    FtStatus (*SetBaudRate)(FtHandle, Dword) = nullptr;
    FtStatus (*SetFlowControl)(FtHandle, std::uint16_t, uchar, uchar) = nullptr;
    FtStatus (*SetDataCharacteristics)(FtHandle, uchar, uchar, uchar) = nullptr;
    FtStatus (*SetRts)(FtHandle) = nullptr;
    FtStatus (*GetStatus)(FtHandle, Dword*, Dword*, Dword*) = nullptr;
};

// The loaded driver library with its entry points. One per library path in the process, shared
// by every transport that uses it and released with the last of them.
class Driver {
public:
    // The driver for the transports (uart: the UART entry points are required too); null when
    // the library or a required entry point is missing.
    static std::shared_ptr<const Driver> Acquire(bool uart);
    ~Driver();

    D2xx fn;

private:
    Driver() = default;
    std::unique_ptr<platform::DynLib> lib_;
    bool complete_ = false;     // all twenty entry points
    bool completeI2c_ = false;  // the first twelve
};

// One FTDI chip opened through the driver. Not thread-safe: one transport, one thread.
class FtdiDevice {
public:
    explicit FtdiDevice(std::shared_ptr<const Driver> driver) : drv_(std::move(driver)) {}
    ~FtdiDevice();
    FtdiDevice(const FtdiDevice&) = delete;
    FtdiDevice& operator=(const FtdiDevice&) = delete;

    bool Loaded() const { return drv_ != nullptr; }
    const D2xx& Fn() const { return drv_->fn; }
    bool IsOpen() const { return handle_ != nullptr; }
    FtHandle Handle() const { return handle_; }

    // Opens the chip: the serial numbers the driver lists (those starting with 'F' or with 'T'
    // as second character) go to `found`; `serial` empty = the first of them; "DETECT" opens
    // nothing. uart = false also configures the MPSSE engine and synchronises with it.
    bool Open(const std::string& serial, std::vector<std::string>& found, bool uart);
    // Resets and configures the opened chip for MPSSE and checks its echo of a bad command.
    bool InitMpsse();
    // Serial numbers of up to four attached chips (list-all mode).
    std::vector<std::string> ListAll() const;
    // Writes [0x80, 0x10, 0xFF], leaves bit mode and closes.
    void Close();

    // One FT_Write of all bytes; false on a failure or a short write.
    bool Write(std::span<const uchar> bytes);
    // One FT_Read; the number of bytes read (the status is kept).
    std::size_t Read(std::span<uchar> out);
    // Waits up to the driver's read timeout for the next byte, then takes what else is queued,
    // at most out.size() in all; the number of bytes read, 0 when the timeout passed in silence.
    std::size_t ReadSome(std::span<uchar> out);
    // Fills `out` with ReadSome: each byte gets the whole read timeout, so a slow but steady
    // answer is never cut off, one that falls silent for longer than the timeout is.
    bool ReadEachByteInTime(std::span<uchar> out);
    // Empties the input queue with FT_GetQueueStatus and FT_Read.
    void Drain();

    ushort ExCode() const { return exCode_; }
    void SetExCode(ushort code) { exCode_ = code; }
    FtStatus LastStatus() const { return status_; }
    // Keeps a call's status; true when it is FT_OK.
    bool Ok(FtStatus s) {
        status_ = s;
        return s == kFtOk;
    }

private:
    std::shared_ptr<const Driver> drv_;
    FtHandle handle_ = nullptr;
    ushort exCode_ = 0;
    FtStatus status_ = kFtOk;
};

// Waits `ms` milliseconds (the settle times of the adapter).
void Pause(int ms);

}  // namespace linkor::ftdi
